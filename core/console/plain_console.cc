/*
 * Turns console calls into a bare stream of characters, line feeds and backspaces. A move or a
 * clear cannot be drawn, so it does no more than end the line that is open; row and column are
 * counted here to decide that and to bound a typed line. The bytes go through emit, which gathers
 * them in the base class.
 */
#include "core/console/plain_console.h"

#include <algorithm>

#include "core/console/system_console.h"
#include "core/console/terminal_state.h"

namespace core {
namespace {

class PlainConsole : public SystemConsole {
 public:
  ~PlainConsole() override {
    // A console that a later one has replaced as the live one skips this, so it does not finish
    // its successor.
    if (isLiveConsole(this)) finishLiveConsole();
  }

  void clearScreen() override {
    closeLine();
    row_ = 1;
  }
  void moveTo(int row, int) override {
    row = std::clamp(row, 1, kScreenRows);
    // The line is closed first because endLine moves row_ on by one; the assignment below then
    // sets the row asked for.
    if (row != row_) closeLine();
    row_ = row;
  }
  void clearToEndOfLine() override {}
  void putCharacter(char c) override {
    char one = shown(c);
    emit({&one, 1});
    line_open_ = true;
    ++column_;
  }
  void endLine() override {
    emit("\n");
    line_open_ = false;
    column_ = 1;
    row_ = std::min(row_ + 1, kScreenRows);
  }
  void bell() override { emit("\a"); }
  void setCursorVisible(bool) override {}

 protected:
  // Only where the typing is seen: a dumb terminal still takes backspaces.
  bool editsLines() const override {
    return g_terminal.stdin_is_tty && g_terminal.stdout_is_tty;
  }
  size_t lineRoom() const override {
    return column_ < kScreenColumns
               ? static_cast<size_t>(kScreenColumns - column_)
               : 0;
  }
  // Backspaces over what was drawn, the line again, blanks over what it
  // lost, backspaces to the cursor.
  void showEditedLine(const LineEditor& editor, size_t shown_length,
                      size_t shown_cursor) override {
    const std::string& text = editor.text();
    std::string out(shown_cursor, '\b');
    out += text;
    if (shown_length > text.size()) out.append(shown_length - text.size(), ' ');
    // With "abc" shown and the cursor at 3, a backspace gives "ab": three backspaces, "ab", one
    // blank, then 3 - 2 = 1 backspace to stand behind the b.
    out.append(std::max(shown_length, text.size()) - editor.cursor(), '\b');
    emit(out);
    line_open_ = true;
  }

 private:
  void closeLine() {
    if (line_open_) endLine();
  }

  int row_ = 1;
  int column_ = 1;
  bool line_open_ = false;
};

}  // namespace

std::unique_ptr<Console> makePlainConsole() {
  return std::make_unique<PlainConsole>();
}

}  // namespace core
