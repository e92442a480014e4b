#include "core/console/ansi_console.h"

#include <string>

#include "core/console/screen_picture.h"
#include "core/console/system_console.h"
#include "core/console/terminal_state.h"

namespace core {
namespace {

class AnsiConsole : public SystemConsole {
 public:
  explicit AnsiConsole(bool colour) : colour_(colour) {
    g_terminal.ansi_output = 1;
    measure();
    if (!fits()) {
      setHidden(true);
      showNotice();
    } else if (rows_ > kScreenRows) {
      setScrollRegion();
    }
  }
  ~AnsiConsole() override {
    if (isLiveConsole(this)) finishLiveConsole();
  }

  // While the window is too small: waits with the notice up for it to be
  // enlarged (Q quits), then shows the picture.
  void awaitRoom() {
    setMode(Mode::kKeys);
    while (hidden_) {
      flush();
      if (fill(kWaitForInput) == Fill::kEnded) break;
    }
    setMode(Mode::kAsStarted);
  }

  void clearScreen() override {
    picture_.clear(attribute_);
    progress_.clear();
    noteProgress();
    if (hidden_) return;
    showAttribute(attribute_);  // the clear paints with the current background
    emit("\x1b[2J\x1b[H");
  }
  void moveTo(int row, int column) override {
    picture_.moveTo(row, column);
    if (!hidden_) emitMove(picture_.row(), picture_.column());
  }
  void clearToEndOfLine() override {
    picture_.clearToEndOfLine(attribute_);
    if (hidden_) return;
    showAttribute(attribute_);
    emit("\x1b[K");
  }
  void putCharacter(char c) override {
    // DOS moves on at once after column 80; a terminal would wait.
    const bool moved_on = picture_.put(c, attribute_);
    if (hidden_) return;
    showAttribute(attribute_);
    char one = shown(c);
    emit({&one, 1});
    if (moved_on) emit("\r\n");
  }
  void endLine() override {
    picture_.newLine(attribute_);
    if (!hidden_) emit("\r\n");
  }
  void bell() override { emit("\a"); }
  void setCursorVisible(bool visible) override {
    if (visible == cursor_visible_) return;
    cursor_visible_ = visible;
    if (!hidden_) emit(visible ? "\x1b[?25h" : "\x1b[?25l");
    g_terminal.menu_shown = visible ? 0 : 1;
  }

  bool showsProgress() const override { return true; }
  void showProgress(std::string_view text) override {
    if (text.empty() && progress_.empty()) return;
    progress_.assign(text.substr(0, kScreenColumns - 1));
    noteProgress();
    if (hidden_) return;
    showBottomRow();
    emitMove(picture_.row(), picture_.column());
    flush();  // the work goes on without a word to the terminal
  }

  void finish() override {
    showProgress("");
    if (hidden_) {
      // What the program left must not vanish with the notice.
      setHidden(false);
      showPlainPicture();
    }
    if (g_terminal.scroll_region) {
      emit(kRegionResetSequence);
      g_terminal.scroll_region = 0;
    }
    if (shown_rendition_ != kNormalAttribute) emit("\x1b[0m");
    shown_rendition_ = kNormalAttribute;
    setCursorVisible(true);
    SystemConsole::finish();
  }

 protected:
  bool hidden() const override { return hidden_; }

  void takeNoticeInput(std::string_view bytes) override {
    if (bytes.find_first_of("Qq") == std::string_view::npos) return;
    // Quits as Q does at the input prompt. The notice may stand before any
    // run began, so the console says it itself, after the terminal is put
    // back; the read that waited returns false and the run ends.
    picture_.clear(kNormalAttribute);
    finishLiveConsole();
    static constexpr char kAbort[] = "\aUser ABORT!\n";
    writeOut(kAbort, sizeof kAbort - 1);
    setQuit();
  }

  void refresh() override {
    measure();
    setHidden(!fits());
    if (hidden_) {
      showNotice();
    } else {
      showPicture();
    }
  }

  bool editsLines() const override { return g_terminal.stdin_is_tty; }
  // The line stays on its row and off column 80.
  size_t lineRoom() const override {
    return static_cast<size_t>(kScreenColumns - picture_.column());
  }
  void beginEdit() override {
    edit_row_ = picture_.row();
    edit_column_ = picture_.column();
  }
  void showEditedLine(const LineEditor& editor, size_t shown_length,
                      size_t) override {
    moveTo(edit_row_, edit_column_);
    write(editor.text());
    for (size_t i = editor.text().size(); i < shown_length; ++i) {
      putCharacter(' ');
    }
    moveTo(edit_row_, edit_column_ + static_cast<int>(editor.cursor()));
  }

 private:
  // DOS colour numbers in ANSI order (DOS has blue at 1, ANSI red).
  static constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

  // What the terminal shows for a DOS attribute. Without colour: its own
  // colours, in reverse video where the background is the brighter of the
  // two (as in a menu's highlight), so a highlight stays visible.
  uint8_t rendition(uint8_t attribute) const {
    if (colour_) return attribute;
    return ((attribute >> 4) & 0x07) > (attribute & 0x07) ? 0x70
                                                          : kNormalAttribute;
  }

  void showAttribute(uint8_t attribute) {
    const uint8_t wanted = rendition(attribute);
    if (shown_rendition_ == wanted) return;
    shown_rendition_ = wanted;
    if (wanted == kNormalAttribute) {
      emit("\x1b[0m");
      return;
    }
    if (!colour_) {
      emit("\x1b[0;7m");
      return;
    }
    int foreground = wanted & 0x0F;
    int background = (wanted >> 4) & 0x07;
    std::string sgr = "\x1b[0;";
    if (wanted & 0x80) sgr += "5;";
    sgr += std::to_string((foreground >= 8 ? 90 : 30) +
                          kAnsiColour[foreground & 7]);
    sgr += ";" + std::to_string(40 + kAnsiColour[background]) + "m";
    emit(sgr);
  }

  void emitMove(int row, int column) {
    emit("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
  }

  void measure() { windowSize(&rows_, &columns_); }
  void setHidden(bool hidden) {
    hidden_ = hidden;
    g_terminal.notice_shown = hidden ? 1 : 0;
    noteProgress();
  }
  void noteProgress() {
    g_terminal.progress_shown = !hidden_ && !progress_.empty() ? 1 : 0;
  }
  // A window of unknown size is taken to be large enough.
  bool fits() const {
    return rows_ == 0 || columns_ == 0 ||
           (rows_ >= kScreenRows && columns_ >= kScreenColumns);
  }

  void setScrollRegion() {
    emit("\x1b[1;" + std::to_string(kScreenRows) + "r");
    g_terminal.scroll_region = 1;
  }

  void showNotice() {
    emit("\x1b[0m");
    shown_rendition_ = kNormalAttribute;
    if (g_terminal.scroll_region) {
      emit("\x1b[r");
      g_terminal.scroll_region = 0;
    }
    // "\xc3\x97" is the multiplication sign in UTF-8.
    emit(
        "\x1b[2J\x1b[Hneeds a terminal of 80 \xc3\x97 25 or larger; this one "
        "is " +
        std::to_string(columns_) + " \xc3\x97 " + std::to_string(rows_) +
        ": enlarge the window, or Q to quit");
  }

  // The whole picture again, from the cells drawn.
  void showPicture() {
    emit("\x1b[0m");
    shown_rendition_ = kNormalAttribute;
    if (rows_ > kScreenRows) {
      setScrollRegion();
    } else if (g_terminal.scroll_region) {
      emit("\x1b[r");
      g_terminal.scroll_region = 0;
    }
    emit("\x1b[2J");
    for (int r = 1; r < kScreenRows; ++r) showRow(r);
    if (progress_.empty()) {
      showRow(kScreenRows);
    } else {
      showBottomRow();
    }
    emit(cursor_visible_ ? "\x1b[?25h" : "\x1b[?25l");
    emitMove(picture_.row(), picture_.column());
  }

  // The cells of a row drawn, on a row the terminal shows blank.
  void showRow(int r) {
    const uint8_t blank = rendition(kNormalAttribute);
    int last = kScreenColumns;
    while (last >= 1 && picture_.at(r, last).ch == ' ' &&
           rendition(picture_.at(r, last).attribute) == blank) {
      --last;
    }
    if (last == 0) return;
    emitMove(r, 1);
    for (int c = 1; c <= last; ++c) {
      const ScreenPicture::Cell& cell = picture_.at(r, c);
      showAttribute(cell.attribute);
      char one = shown(cell.ch);
      emit({&one, 1});
    }
  }

  // Row 25 afresh: the progress line, or the picture's row when none
  // stands.
  void showBottomRow() {
    emitMove(kScreenRows, 1);
    showAttribute(kNormalAttribute);
    std::string text = progress_;
    for (char& c : text) c = shown(c);
    emit(text + "\x1b[K");
    if (progress_.empty()) showRow(kScreenRows);
  }

  // The picture's text as plain lines, for a window too small for it.
  void showPlainPicture() {
    emit(kClearSequence);
    shown_rendition_ = kNormalAttribute;
    int last = kScreenRows;
    while (last >= 1 && picture_.rowText(last).empty()) --last;
    for (int r = 1; r <= last; ++r) {
      std::string text = picture_.rowText(r);
      for (char& c : text) c = shown(c);
      emit(text + "\r\n");
    }
  }

  bool colour_;
  ScreenPicture picture_;
  std::string progress_;      // the progress line on row 25, if any
  int shown_rendition_ = -1;  // not known until the first SGR
  bool cursor_visible_ = true;
  bool hidden_ = false;
  int rows_ = 0;
  int columns_ = 0;
  int edit_row_ = 1;
  int edit_column_ = 1;
};

}  // namespace

std::unique_ptr<Console> makeAnsiConsole(bool colour, bool wait_for_room) {
  auto console = std::make_unique<AnsiConsole>(colour);
  if (wait_for_room) console->awaitRoom();
  return console;
}

}  // namespace core
