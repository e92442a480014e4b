// An 80 x 25 terminal in memory that understands the ANSI subset the
// console writes, to check what a terminal run would show. Colours are read
// back as DOS attributes (default colours are 0x07).
#ifndef TESTS_SUPPORT_VT_SCREEN_H_
#define TESTS_SUPPORT_VT_SCREEN_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace test_support {

// Understands printable text (wrapping as xterm does: the cursor stays on
// column 80 until the next character), CR, LF, BS, TAB, BEL, and ESC [
// with H f A B C D J K m (reverse video as swapped colours) and ? 25 h/l.
// Other sequences are skipped.
class VtScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  VtScreen();
  explicit VtScreen(std::string_view bytes) : VtScreen() { feed(bytes); }

  // Bytes may be fed in any pieces; a sequence may span two calls.
  void feed(std::string_view bytes);

  // The characters of a row (1-based), trailing blanks removed.
  std::string rowText(int row) const;
  uint8_t attributeAt(int row, int column) const;
  bool cursorVisible() const { return cursor_visible_; }
  int bellCount() const { return bells_; }
  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }
  // Every row, each ended by "\n": for failure messages.
  std::string screenText() const;

 private:
  struct Cell {
    char ch = ' ';
    uint8_t attribute = 0x07;
  };
  enum class State { kText, kEscape, kControlSequence };

  void putChar(char c);
  void lineFeed();
  void runSequence(char final_byte);
  void selectGraphics();
  int parameter(size_t index, int fallback) const;
  void erase(int row, int from_column, int to_column);
  uint8_t currentAttribute() const;

  Cell cells_[kRows][kColumns];
  int row_ = 1;
  int column_ = 1;
  bool wrap_pending_ = false;
  bool cursor_visible_ = true;
  int bells_ = 0;
  State state_ = State::kText;
  std::string sequence_;  // parameter bytes of the sequence being read
  // Graphics state in ANSI colour numbers; -1 is the default colour.
  int foreground_ = -1;
  int background_ = -1;
  bool bold_ = false;
  bool bright_ = false;  // a 90..97 foreground
  bool blink_ = false;
  bool reverse_ = false;
};

}  // namespace test_support

#endif  // TESTS_SUPPORT_VT_SCREEN_H_
