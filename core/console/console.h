// The 80 x 25 text console of the suite: one interface, three forms.
//
//  - AnsiConsole: standard output is a terminal that can take it (see
//    chooseConsole); draws with VT100 sequences and DOS colour attributes
//    (or, under NO_COLOR, the terminal's own colours and reverse video),
//    keeps the picture it has drawn and draws it again whole after a resize
//    and after Ctrl-Z and fg; puts the terminal back as it was on every way
//    out (normal end, error end, SIGINT/SIGTERM/SIGHUP/SIGQUIT) and while
//    stopped by Ctrl-Z.
//  - PlainConsole: any other standard output; plain text, no escape
//    sequences; a move to a new row ends the current line; clearing writes
//    nothing but ends an open line.
//  - MemoryScreen: 80 x 25 cells with attributes, for tests; input comes
//    from a script of lines and keys given up front.
//
// Rows and columns are 1-based. Text that runs past column 80 wraps; a line
// end on row 25 scrolls the screen up (DOS teletype behaviour). As on DOS,
// the character in column 80 moves the cursor on to the next row at once, so
// 80 characters and a line end leave an empty row. PlainConsole does not
// wrap: its lines are as long as the text written.
//
// Keys and lines come from one stream of bytes (see core/console/key_decoder.h
// for how bytes become keys, including CR LF as one Enter). A line typed at a
// terminal is edited in place (see core/console/line_editor.h); a line from a
// pipe is taken as it comes.
#ifndef CORE_CONSOLE_CONSOLE_H_
#define CORE_CONSOLE_CONSOLE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/console/screen_picture.h"
#include "core/files/status.h"

namespace core {

inline constexpr int kScreenRows = ScreenPicture::kRows;
inline constexpr int kScreenColumns = ScreenPicture::kColumns;
inline constexpr uint8_t kBell = 7;
// DOS attribute: background * 16 + foreground; the start-up attribute.
inline constexpr uint8_t kNormalAttribute = 0x07;

// One key press as DOS delivered it: a character, or an extended key
// (a 0 byte followed by a scan code).
struct Key {
  bool extended = false;
  uint8_t code = 0;  // the character, or the scan code when extended
};

// What the key decoder (core/console/key_decoder.h) carries from one key to
// the next; start with {}.
struct KeyState {
  bool after_cr = false;     // the last key was a CR's Enter
  bool lone_escape = false;  // the last key was an Esc nothing followed
};

// DOS scan codes of the extended keys the menus use.
inline constexpr uint8_t kScanUp = 0x48;
inline constexpr uint8_t kScanDown = 0x50;
inline constexpr uint8_t kScanRight = 0x4D;
inline constexpr uint8_t kScanLeft = 0x4B;
inline constexpr uint8_t kScanHome = 0x47;
inline constexpr uint8_t kScanEnd = 0x4F;
inline constexpr uint8_t kScanPgUp = 0x49;
inline constexpr uint8_t kScanPgDn = 0x51;
inline constexpr uint8_t kScanDelete = 0x53;

class Console {
 public:
  virtual ~Console() = default;

  // Clears the screen (with the current attribute) and homes the cursor.
  virtual void clearScreen() = 0;
  virtual void moveTo(int row, int column) = 0;
  // Clears from the cursor to the end of its row; the cursor stays.
  virtual void clearToEndOfLine() = 0;
  // A BEL in the text rings the bell and an LF ends the line; other bytes
  // are shown as they are.
  void write(std::string_view text) {
    for (char c : text) {
      if (c == static_cast<char>(kBell)) {
        bell();
      } else if (c == '\n') {
        endLine();
      } else {
        putCharacter(c);
      }
    }
  }
  // Cursor to column 1 of the next row.
  virtual void endLine() = 0;
  // Writes the bell character (7).
  virtual void bell() = 0;
  virtual void setAttribute(uint8_t attribute) = 0;
  virtual uint8_t attribute() const = 0;
  virtual void setCursorVisible(bool visible) = 0;
  // True on a monochrome display (text mode 7); never on Linux terminals.
  virtual bool monochrome() const { return false; }

  // Reads one typed line without its line end (LF ends it, a CR before the
  // LF is dropped) and keeps its first `keep` characters; the rest is read
  // and dropped, never stored, however long the line. The line is echoed
  // whole as a terminal would echo it, so the cursor ends at column 1 of
  // the next row. False when input has ended.
  virtual bool readLine(std::string* line, size_t keep) = 0;
  // Reads one key (raw, no echo on a terminal). Terminal sequences for the
  // arrow and paging keys, and a 0 byte followed by a scan code, arrive as
  // extended keys; CR and LF both arrive as Enter (13). False at end of
  // input.
  virtual bool readKey(Key* key) = 0;
  // True once the user has quit at the notice of a window too small (see
  // makeSystemConsole): the terminal is put back and the quit said, every
  // read since returns false and nothing more is shown.
  virtual bool quit() const { return false; }

  // Serves what the terminal asked for since the last call: the whole
  // picture again after a resize or after Ctrl-Z and fg, or the notice of a
  // window too small for it. Reads call it while they wait; long work that
  // reads nothing may call it now and then (at block refills, say): when
  // nothing is pending it costs two loads.
  virtual void pollTerminalEvents() {}

  // A line of progress on row 25 beside the picture, not in it: `text`
  // stands there in the terminal's own colours until the next call, and an
  // empty text gives the row back to the picture. The cursor stays where
  // the program had it, and a clear of the screen takes the line away.
  // While a line stands the program writes nothing on row 25. Only the
  // full screen shows one (see core/progress_line.h).
  virtual bool showsProgress() const { return false; }
  virtual void showProgress(std::string_view /*text*/) {}

  // Writes text at row, column 1 and ends the line: the damage reports and
  // most fixed-row messages take this form.
  void writeLineAt(int row, std::string_view text) {
    moveTo(row, 1);
    write(text);
    endLine();
  }
  void writeLine(std::string_view text) {
    write(text);
    endLine();
  }

 protected:
  // One byte of text that is neither a bell nor a line end.
  virtual void putCharacter(char c) = 0;
};

// What the choice of the console form looks at.
struct TerminalFacts {
  bool stdout_terminal = false;
  bool stdin_terminal = false;
  const char* term = nullptr;      // $TERM, null when unset
  const char* no_color = nullptr;  // $NO_COLOR, null when unset
  int rows = 0;                    // the window; 0 when not known
  int columns = 0;
};

struct ConsoleChoice {
  bool full_screen = false;  // AnsiConsole, else PlainConsole
  bool colour = false;
  // The window is smaller than 80 x 25: a notice until it is enlarged.
  bool wait_for_room = false;
};

// Decided once, at start: the full screen only when standard output is a
// terminal and TERM is set and is not empty or "dumb"; colour unless
// NO_COLOR is set and not empty. A window known to be smaller than 80 x 25
// waits for room when standard input is a terminal too (someone can
// answer), and gets the plain form when it is not.
ConsoleChoice chooseConsole(const TerminalFacts& facts);

// The console of a running program, of the form chooseConsole gives for
// descriptors 0 and 1 and the environment; input is standard input. While
// the notice of a window too small stands (at start, or after the window
// shrank) a key typed at the terminal does nothing, except Q (or q), which
// quits as at the input prompt: the bell and "User ABORT!", and quit()
// holds (already when this returns, for a notice at the start).
std::unique_ptr<Console> makeSystemConsole();

// What a read that returned false ends the run with: its own stop (exit
// code 0, no log row) after a quit, else InputEnded.
Status readEnded(const Console& console);

// In-memory screen for tests.
class MemoryScreen : public Console {
 public:
  // `lines` answer readLine in order; `keys` answer readKey in order, each
  // byte decoded like terminal input (so "\x1b[A" is Up, "\0H" is Up too).
  explicit MemoryScreen(std::vector<std::string> lines = {},
                        std::string keys = {});

  void clearScreen() override;
  void moveTo(int row, int column) override;
  void clearToEndOfLine() override;
  void endLine() override;
  void bell() override;
  void setAttribute(uint8_t attribute) override { attribute_ = attribute; }
  uint8_t attribute() const override { return attribute_; }
  void setCursorVisible(bool visible) override { cursor_visible_ = visible; }
  bool readLine(std::string* line, size_t keep) override;
  bool readKey(Key* key) override;
  // Like the plain form, it shows no progress unless told to.
  void enableProgress() { shows_progress_ = true; }
  bool showsProgress() const override { return shows_progress_; }
  void showProgress(std::string_view text) override;

  // The 80 characters of a row (1-based), trailing blanks removed.
  std::string rowText(int row) const { return picture_.rowText(row); }
  uint8_t attributeAt(int row, int column) const;
  int cursorRow() const { return picture_.row(); }
  int cursorColumn() const { return picture_.column(); }
  bool cursorVisible() const { return cursor_visible_; }
  int bellCount() const { return bells_; }
  // Everything written, in order: text, "\a" for bells, "\n" for line ends,
  // "\f" for clears, "@r,c" for moves. For tests of order.
  const std::string& transcript() const { return transcript_; }
  // The progress line standing now, and each one shown in order (an empty
  // text for each that gave row 25 back).
  const std::string& progressText() const { return progress_text_; }
  const std::vector<std::string>& progressShown() const {
    return progress_shown_;
  }

 private:
  void putCharacter(char c) override;
  ScreenPicture picture_;
  uint8_t attribute_ = kNormalAttribute;
  bool cursor_visible_ = true;
  int bells_ = 0;
  std::string transcript_;
  std::vector<std::string> lines_;
  size_t next_line_ = 0;
  std::string keys_;
  size_t next_key_ = 0;
  KeyState key_state_;
  bool shows_progress_ = false;
  std::string progress_text_;
  std::vector<std::string> progress_shown_;
};

}  // namespace core

#endif  // CORE_CONSOLE_CONSOLE_H_
