// The consoles of a running program over file descriptors 0 and 1, and the
// guard that puts the terminal back on every way out and while the program
// is stopped, and removes the files a run left unfinished when a signal
// ends it.
//
// A write that would pass the file size limit fails (EFBIG) instead of
// killing the program, and a standard output whose reader has gone is
// written no more: SIGXFSZ and SIGPIPE are ignored.
//
// Resizes and continues after a stop are only noted by their handlers
// (a flag and a byte down a pipe that wakes the wait for input); the
// picture is drawn again outside them, by pollTerminalEvents.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/console/console.h"
#include "core/console/key_decoder.h"
#include "core/console/line_editor.h"
#include "core/console/screen_picture.h"
#include "core/files/unfinished_files.h"

namespace core {
namespace {

// What the signal handlers may read; written before they are installed,
// or as single sig_atomic_t stores.
struct TerminalGuard {
  bool installed = false;
  bool stdin_is_tty = false;
  bool stdout_is_tty = false;
  termios as_started{};
  int wake_read = -1;  // the pipe the handlers write a byte to
  int wake_write = -1;
  volatile sig_atomic_t termios_changed = 0;
  volatile sig_atomic_t ansi_output = 0;
  // A full-screen menu is up (it hides the cursor while it is), or the
  // notice of a window too small.
  volatile sig_atomic_t menu_shown = 0;
  volatile sig_atomic_t notice_shown = 0;
  // A progress line stands on row 25 of the terminal.
  volatile sig_atomic_t progress_shown = 0;
  // A window taller than 25 rows scrolls rows 1 to 25 only, as DOS did.
  volatile sig_atomic_t scroll_region = 0;
  volatile sig_atomic_t event_pending = 0;
  volatile sig_atomic_t resized = 0;
  volatile sig_atomic_t continued = 0;
  // Standard output's reader has gone (EPIPE): nothing more is written.
  volatile sig_atomic_t output_gone = 0;
};
TerminalGuard g_guard;

constexpr char kResetSequence[] = "\x1b[0m\x1b[?25h";
// An interrupted menu (or notice) leaves no half screen behind for the
// shell to write into: the screen is cleared in the terminal's own colours,
// as after a normal end of the menus.
constexpr char kClearSequence[] = "\x1b[0m\x1b[2J\x1b[H";
// Ends the scroll region without moving the cursor (saved and restored
// around it).
constexpr char kRegionResetSequence[] =
    "\x1b"
    "7\x1b[r\x1b"
    "8";
// Clears row 25 without moving the cursor: a progress line does not
// outlast the program.
constexpr char kProgressClearSequence[] =
    "\x1b"
    "7\x1b[25;1H\x1b[0m\x1b[K\x1b"
    "8";

void restoreTermios() {
  if (g_guard.termios_changed) {
    tcsetattr(STDIN_FILENO, TCSANOW, &g_guard.as_started);
    g_guard.termios_changed = 0;
  }
}

void writeOut(const char* bytes, size_t size) {
  if (g_guard.output_gone) return;
  ssize_t ignored = ::write(STDOUT_FILENO, bytes, size);
  (void)ignored;
}

// Async-signal-safe: tcsetattr and write only.
void putTerminalBack(bool clear) {
  if (g_guard.termios_changed) {
    tcsetattr(STDIN_FILENO, TCSANOW, &g_guard.as_started);
  }
  if (!g_guard.ansi_output) return;
  if (g_guard.scroll_region) {
    writeOut(kRegionResetSequence, sizeof kRegionResetSequence - 1);
    g_guard.scroll_region = 0;
  }
  if (clear) {
    writeOut(kClearSequence, sizeof kClearSequence - 1);
  } else if (g_guard.progress_shown) {
    writeOut(kProgressClearSequence, sizeof kProgressClearSequence - 1);
  }
  writeOut(kResetSequence, sizeof kResetSequence - 1);
}

// The handler was installed with SA_RESETHAND, so the raise ends the
// process with the signal's own status.
void onSignal(int signal_number) {
  int saved_errno = errno;
  removeUnfinishedFiles();
  putTerminalBack(g_guard.menu_shown || g_guard.notice_shown);
  errno = saved_errno;
  raise(signal_number);
}

void noteEvent(volatile sig_atomic_t* flag) {
  *flag = 1;
  g_guard.event_pending = 1;
  if (g_guard.wake_write >= 0) {
    char byte = 0;
    ssize_t ignored = ::write(g_guard.wake_write, &byte, 1);
    (void)ignored;
  }
}

void onResize(int) {
  int saved_errno = errno;
  noteEvent(&g_guard.resized);
  errno = saved_errno;
}

void onContinue(int) {
  int saved_errno = errno;
  noteEvent(&g_guard.continued);
  errno = saved_errno;
}

// Ctrl-Z: the terminal as on exit, then the stop the default action would
// give; the program's modes and picture come back by pollTerminalEvents.
void onStop(int signal_number) {
  int saved_errno = errno;
  putTerminalBack(true);
  struct sigaction own {};
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(signal_number, &stop, &own);
  sigset_t just_this, before;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  sigprocmask(SIG_UNBLOCK, &just_this, &before);
  raise(signal_number);  // stopped here until continued
  sigprocmask(SIG_SETMASK, &before, nullptr);
  sigaction(signal_number, &own, nullptr);
  noteEvent(&g_guard.continued);
  errno = saved_errno;
}

// Leaves a signal alone that the program was started with ignored (e.g.
// under nohup).
void installHandler(int signal_number, void (*handler)(int), int flags) {
  struct sigaction old_action {};
  sigaction(signal_number, nullptr, &old_action);
  if (old_action.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signal_number, &action, nullptr);
}

class SystemConsole;
SystemConsole* g_live_console = nullptr;
void finishLiveConsole();

void installGuard() {
  if (g_guard.installed) return;
  g_guard.installed = true;
  g_guard.stdin_is_tty =
      isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &g_guard.as_started) == 0;
  g_guard.stdout_is_tty = isatty(STDOUT_FILENO);
  std::atexit(finishLiveConsole);
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  for (int signal_number : kFatalSignals) {
    installHandler(signal_number, onSignal, SA_RESETHAND);
  }
  if (!g_guard.stdin_is_tty && !g_guard.stdout_is_tty) return;
  int wake[2];
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0) {
    g_guard.wake_read = wake[0];
    g_guard.wake_write = wake[1];
  }
  installHandler(SIGWINCH, onResize, SA_RESTART);
  installHandler(SIGCONT, onContinue, SA_RESTART);
  installHandler(SIGTSTP, onStop, SA_RESTART);
}

// The window of standard output; 0 x 0 when it is not known.
void windowSize(int* rows, int* columns) {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
    *rows = size.ws_row;
    *columns = size.ws_col;
  } else {
    *rows = *columns = 0;
  }
}

void drainWakePipe() {
  char block[64];
  while (::read(g_guard.wake_read, block, sizeof block) > 0) {
  }
}

// Shared by both forms: buffered output, standard input as the source of
// keys and lines, and the terminal modes of standard input.
class SystemConsole : public Console, protected KeyInput {
 public:
  // Each form calls finishLiveConsole() in its own destructor, where its
  // own finish() still runs.
  SystemConsole() { g_live_console = this; }

  void setAttribute(uint8_t attribute) override { attribute_ = attribute; }
  uint8_t attribute() const override { return attribute_; }

  bool readKey(Key* key) override {
    flush();
    setMode(Mode::kKeys);
    return decodeKey(*this, &after_cr_, key);
  }

  bool readLine(std::string* line, size_t keep) override {
    if (editsLines()) {
      if (!editLine(line)) return false;
      if (line->size() > keep) line->resize(keep);
      return true;
    }
    flush();
    setMode(Mode::kLine);
    dropLineFeedOfEnter(*this, &after_cr_);
    line->clear();
    if (peek(false) < 0) return false;
    if (g_guard.stdin_is_tty) {
      readTerminalLine(line);
    } else {
      readPipedLine(line, keep);
    }
    if (line->size() > keep) line->resize(keep);
    return true;
  }

  void pollTerminalEvents() override {
    if (!g_guard.event_pending) return;
    g_guard.event_pending = 0;
    const bool continued = g_guard.continued;
    g_guard.continued = 0;
    const bool resized = g_guard.resized;
    g_guard.resized = 0;
    if (continued) reenterMode();
    if (continued || resized) refresh();
    flush();
  }

  // Leaves the screen and the terminal as they were found.
  virtual void finish() {
    flush();
    restoreTermios();
    mode_ = Mode::kAsStarted;
  }

 protected:
  enum class Mode { kAsStarted, kLine, kKeys };

  // A program's text must not carry terminal controls of its own.
  static char shown(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u < 0x20 || u == 0x7F) ? '?' : c;
  }

  void emit(std::string_view bytes) {
    output_ += bytes;
    if (output_.size() >= 8192) flush();
  }

  // Ctrl-Z waits until a write is whole, so that its own sequences never
  // land inside one of ours.
  void flush() {
    if (g_guard.output_gone) output_.clear();
    if (output_.empty()) return;
    sigset_t stop, before;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_BLOCK, &stop, &before);
    size_t done = 0;
    while (done < output_.size()) {
      ssize_t n =
          ::write(STDOUT_FILENO, output_.data() + done, output_.size() - done);
      if (n < 0 && errno == EINTR) continue;
      // Nobody reads what the program shows: the run goes on without it.
      if (n < 0 && errno == EPIPE) g_guard.output_gone = 1;
      if (n <= 0) break;  // nowhere to write to: drop it
      done += static_cast<size_t>(n);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    output_.clear();
  }

  // Keys: no line editing, no echo, CR kept apart from LF (so CR LF can be
  // one Enter), signals still on so Ctrl-C interrupts and Ctrl-Z stops.
  // Lines: canonical with echo.
  void setMode(Mode mode) {
    if (!g_guard.stdin_is_tty || mode == mode_) return;
    termios t = g_guard.as_started;
    if (mode == Mode::kKeys) {
      t.c_lflag &= ~(ICANON | ECHO);
      t.c_iflag &= ~(ICRNL | INLCR | IGNCR);
      t.c_cc[VMIN] = 1;
      t.c_cc[VTIME] = 0;
    } else if (mode == Mode::kLine) {
      t.c_lflag |= ICANON | ECHO;
      t.c_iflag |= ICRNL;
    }
    g_guard.termios_changed = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &t);
    mode_ = mode;
  }

  enum class Fill { kRead, kNothing, kEnded };
  // Waits for standard input and reads what it has, serving terminal
  // events meanwhile. A follow-up byte is waited for only briefly on a
  // terminal, and a byte typed while the picture is hidden goes to the
  // notice. kNothing when only an event came.
  Fill fill(bool follow_up) {
    if (!follow_up) pollTerminalEvents();
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_guard.wake_read, POLLIN, 0}};
    const nfds_t count = follow_up || g_guard.wake_read < 0 ? 1 : 2;
    const int timeout =
        follow_up && g_guard.stdin_is_tty ? kFollowUpWaitMs : -1;
    const int ready = poll(fds, count, timeout);
    if (ready < 0) return errno == EINTR ? Fill::kNothing : Fill::kEnded;
    if (ready == 0) return Fill::kEnded;
    if (count == 2 && fds[1].revents != 0) {
      drainWakePipe();
      return Fill::kNothing;
    }
    char block[4096];
    ssize_t n = ::read(STDIN_FILENO, block, sizeof block);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return Fill::kNothing;
    if (n <= 0) return Fill::kEnded;
    if (!follow_up && g_guard.stdin_is_tty && hidden()) {
      takeNoticeInput(std::string_view(block, static_cast<size_t>(n)));
      return Fill::kNothing;
    }
    buffer_.assign(block, static_cast<size_t>(n));
    next_ = 0;
    return Fill::kRead;
  }

  // The picture stands behind a notice (the ANSI form only).
  virtual bool hidden() const { return false; }
  virtual void takeNoticeInput(std::string_view) {}
  // Draws what the terminal needs after a resize or a continue.
  virtual void refresh() {}

  // Whether typed lines are edited in place by the console.
  virtual bool editsLines() const = 0;
  // How many characters a line edited from the cursor may hold.
  virtual size_t lineRoom() const = 0;
  // Shows the edited line where the edit began; `shown_length` and
  // `shown_cursor` are what the last call drew.
  virtual void showEditedLine(const LineEditor& editor, size_t shown_length,
                              size_t shown_cursor) = 0;
  virtual void beginEdit() {}

  uint8_t attribute_ = kNormalAttribute;
  Mode mode_ = Mode::kAsStarted;

 private:
  int peek(bool follow_up) override {
    while (next_ >= buffer_.size()) {
      if (fill(follow_up) == Fill::kEnded) return -1;
    }
    return static_cast<unsigned char>(buffer_[next_]);
  }
  void take() override { ++next_; }

  bool editLine(std::string* line) {
    flush();
    setMode(Mode::kKeys);
    beginEdit();
    LineEditor editor(lineRoom());
    size_t shown_length = 0;
    size_t shown_cursor = 0;
    for (;;) {
      Key key;
      if (!decodeKey(*this, &after_cr_, &key)) return false;
      LineEditor::Outcome outcome = editor.apply(key);
      if (outcome == LineEditor::Outcome::kEnded) return false;
      if (outcome == LineEditor::Outcome::kEntered) break;
      if (outcome == LineEditor::Outcome::kChanged) {
        showEditedLine(editor, shown_length, shown_cursor);
        shown_length = editor.text().size();
        shown_cursor = editor.cursor();
        flush();
      }
    }
    *line = editor.text();
    endLine();
    return true;
  }

  // Nobody typed the line where it is shown: what was answered is shown,
  // so that a log of the run has it too.
  //
  // A line from a pipe may be endless (/dev/zero): it is shown as it
  // comes and only `keep` characters of it are kept. A CR just before the
  // line end is dropped.
  void readPipedLine(std::string* line, size_t keep) {
    std::string shown;
    bool held_cr = false;
    auto take_character = [&](char c) {
      if (line->size() < keep) line->push_back(c);
      shown.push_back(c);
      if (shown.size() >= kShownChunk) {
        write(shown);
        shown.clear();
      }
    };
    for (int b; (b = peek(false)) >= 0;) {
      take();
      if (b == '\n') break;
      if (held_cr) take_character('\r');
      held_cr = b == '\r';
      if (!held_cr) take_character(static_cast<char>(b));
    }
    write(shown);
    endLine();
  }

  // The terminal's own line mode let keys through as sequences; it ends a
  // line at 4095 characters, and so does this.
  void readTerminalLine(std::string* line) {
    for (int b; (b = peek(false)) >= 0;) {
      take();
      if (b == '\n') break;
      if (line->size() < kTerminalLineLimit) {
        line->push_back(static_cast<char>(b));
      }
    }
    if (!line->empty() && line->back() == '\r') line->pop_back();
    *line = withoutControls(*line);
    write(*line);
    endLine();
  }

  static constexpr size_t kShownChunk = 4096;
  static constexpr size_t kTerminalLineLimit = 4095;

  // The typed characters of a line, without sequences and control bytes.
  static std::string withoutControls(const std::string& line) {
    StringKeyInput input(line);
    bool after_cr = false;
    std::string kept;
    for (Key key; decodeKey(input, &after_cr, &key);) {
      if (!key.extended && key.code >= 0x20 && key.code != 0x7F) {
        kept.push_back(static_cast<char>(key.code));
      }
    }
    return kept;
  }

  void reenterMode() {
    Mode mode = mode_;
    mode_ = Mode::kAsStarted;
    setMode(mode);
  }

  std::string output_;
  std::string buffer_;  // read from standard input, not yet taken
  size_t next_ = 0;
  bool after_cr_ = false;
};

void finishLiveConsole() {
  if (g_live_console != nullptr) {
    SystemConsole* console = g_live_console;
    g_live_console = nullptr;
    console->finish();
  }
  restoreTermios();
}

class AnsiConsole : public SystemConsole {
 public:
  explicit AnsiConsole(bool colour) : colour_(colour) {
    g_guard.ansi_output = 1;
    measure();
    if (!fits()) {
      setHidden(true);
      showNotice();
    } else if (rows_ > kScreenRows) {
      setScrollRegion();
    }
  }
  ~AnsiConsole() override {
    if (g_live_console == this) finishLiveConsole();
  }

  // While the window is too small: waits with the notice up for it to be
  // enlarged (Q quits), then shows the picture.
  void awaitRoom() {
    setMode(Mode::kKeys);
    while (hidden_) {
      flush();
      if (fill(false) == Fill::kEnded) break;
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
    g_guard.menu_shown = visible ? 0 : 1;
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
    if (g_guard.scroll_region) {
      emit(kRegionResetSequence);
      g_guard.scroll_region = 0;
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
    // Quits as Q does at the input prompt. No run has a say here (the
    // notice may stand before any run began), so the console ends the
    // program itself, as the guard does on Ctrl-C.
    picture_.clear(kNormalAttribute);
    finishLiveConsole();
    static constexpr char kAbort[] = "\aUser ABORT!\n";
    writeOut(kAbort, sizeof kAbort - 1);
    std::exit(0);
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

  bool editsLines() const override { return g_guard.stdin_is_tty; }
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
    g_guard.notice_shown = hidden ? 1 : 0;
    noteProgress();
  }
  void noteProgress() {
    g_guard.progress_shown = !hidden_ && !progress_.empty() ? 1 : 0;
  }
  // A window of unknown size is taken to be large enough.
  bool fits() const {
    return rows_ == 0 || columns_ == 0 ||
           (rows_ >= kScreenRows && columns_ >= kScreenColumns);
  }

  void setScrollRegion() {
    emit("\x1b[1;" + std::to_string(kScreenRows) + "r");
    g_guard.scroll_region = 1;
  }

  void showNotice() {
    emit("\x1b[0m");
    shown_rendition_ = kNormalAttribute;
    if (g_guard.scroll_region) {
      emit("\x1b[r");
      g_guard.scroll_region = 0;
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
    } else if (g_guard.scroll_region) {
      emit("\x1b[r");
      g_guard.scroll_region = 0;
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

class PlainConsole : public SystemConsole {
 public:
  ~PlainConsole() override {
    if (g_live_console == this) finishLiveConsole();
  }

  void clearScreen() override {
    closeLine();
    row_ = 1;
  }
  void moveTo(int row, int) override {
    row = std::clamp(row, 1, kScreenRows);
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
    return g_guard.stdin_is_tty && g_guard.stdout_is_tty;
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

std::unique_ptr<Console> makeSystemConsole() {
  installGuard();
  TerminalFacts facts;
  facts.stdout_terminal = g_guard.stdout_is_tty;
  facts.stdin_terminal = g_guard.stdin_is_tty;
  facts.term = std::getenv("TERM");
  facts.no_color = std::getenv("NO_COLOR");
  if (facts.stdout_terminal) windowSize(&facts.rows, &facts.columns);
  const ConsoleChoice choice = chooseConsole(facts);
  if (!choice.full_screen) return std::make_unique<PlainConsole>();
  auto console = std::make_unique<AnsiConsole>(choice.colour);
  if (choice.wait_for_room) console->awaitRoom();
  return console;
}

}  // namespace core
