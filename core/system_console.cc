// The consoles of a running program over file descriptors 0 and 1, and the
// guard that puts the terminal back on every way out.
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/console.h"
#include "core/key_decoder.h"

namespace core {
namespace {

// What the signal handlers may read; written before they are installed,
// or as single sig_atomic_t stores.
struct TerminalGuard {
  bool installed = false;
  bool stdin_is_tty = false;
  termios as_started{};
  volatile sig_atomic_t termios_changed = 0;
  volatile sig_atomic_t ansi_output = 0;
  // A full-screen menu is up (it hides the cursor while it is).
  volatile sig_atomic_t menu_shown = 0;
};
TerminalGuard g_guard;

constexpr char kResetSequence[] = "\x1b[0m\x1b[?25h";
// An interrupted menu leaves no half screen behind for the shell to write
// into: the screen is cleared in the terminal's own colours, as after a
// normal end of the menus.
constexpr char kClearSequence[] = "\x1b[0m\x1b[2J\x1b[H";
constexpr int kGuardedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void restoreTermios() {
  if (g_guard.termios_changed) {
    tcsetattr(STDIN_FILENO, TCSANOW, &g_guard.as_started);
    g_guard.termios_changed = 0;
  }
}

// Async-signal-safe: tcsetattr, write and raise only. The handler was
// installed with SA_RESETHAND, so the raise ends the process with the
// signal's own status.
void onSignal(int signal_number) {
  int saved_errno = errno;
  if (g_guard.termios_changed) {
    tcsetattr(STDIN_FILENO, TCSANOW, &g_guard.as_started);
  }
  if (g_guard.ansi_output) {
    ssize_t ignored = 0;
    if (g_guard.menu_shown) {
      ignored =
          ::write(STDOUT_FILENO, kClearSequence, sizeof kClearSequence - 1);
    }
    ignored = ::write(STDOUT_FILENO, kResetSequence, sizeof kResetSequence - 1);
    (void)ignored;
  }
  errno = saved_errno;
  raise(signal_number);
}

class SystemConsole;
SystemConsole* g_live_console = nullptr;
void finishLiveConsole();

void installGuard() {
  if (g_guard.installed) return;
  g_guard.installed = true;
  g_guard.stdin_is_tty =
      isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &g_guard.as_started) == 0;
  std::atexit(finishLiveConsole);
  for (int signal_number : kGuardedSignals) {
    struct sigaction old_action {};
    sigaction(signal_number, nullptr, &old_action);
    if (old_action.sa_handler == SIG_IGN) continue;  // e.g. under nohup
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(signal_number, &action, nullptr);
  }
}

// Standard input, read in blocks; shared by lines and keys.
class StdinReader : public KeyInput {
 public:
  explicit StdinReader(bool is_tty) : is_tty_(is_tty) {}

  int peek(bool follow_up) override {
    if (next_ < buffer_.size())
      return static_cast<unsigned char>(buffer_[next_]);
    buffer_.clear();
    next_ = 0;
    if (follow_up && is_tty_ && !readable(kFollowUpWaitMs)) return -1;
    char block[4096];
    ssize_t n;
    do {
      n = ::read(STDIN_FILENO, block, sizeof block);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return -1;
    buffer_.assign(block, static_cast<size_t>(n));
    return static_cast<unsigned char>(buffer_[0]);
  }
  void take() override { ++next_; }

 private:
  static bool readable(int timeout_ms) {
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    int ready;
    do {
      ready = poll(&fd, 1, timeout_ms);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
  }

  bool is_tty_;
  std::string buffer_;
  size_t next_ = 0;
};

// Shared by both forms: buffered output, the input stream and the terminal
// modes of standard input.
class SystemConsole : public Console {
 public:
  // Each form calls finishLiveConsole() in its own destructor, where its
  // own finish() still runs.
  SystemConsole() : input_(g_guard.stdin_is_tty) { g_live_console = this; }

  void setAttribute(uint8_t attribute) override { attribute_ = attribute; }
  uint8_t attribute() const override { return attribute_; }

  bool readKey(Key* key) override {
    flush();
    setMode(Mode::kKeys);
    return decodeKey(input_, &after_cr_, key);
  }

  // Leaves the screen and the terminal as they were found.
  virtual void finish() {
    flush();
    restoreTermios();
    mode_ = Mode::kAsStarted;
  }

 protected:
  // A program's text must not carry terminal controls of its own.
  static char shown(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u < 0x20 || u == 0x7F) ? '?' : c;
  }

  void emit(std::string_view bytes) {
    output_ += bytes;
    if (output_.size() >= 8192) flush();
  }

  void flush() {
    size_t done = 0;
    while (done < output_.size()) {
      ssize_t n =
          ::write(STDOUT_FILENO, output_.data() + done, output_.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // nowhere to write to: drop it
      done += static_cast<size_t>(n);
    }
    output_.clear();
  }

  // One line from standard input, without its line end.
  bool readRawLine(std::string* line) {
    flush();
    setMode(Mode::kLine);
    dropLineFeedOfEnter(input_, &after_cr_);
    line->clear();
    if (input_.peek(false) < 0) return false;
    for (int b; (b = input_.peek(false)) >= 0;) {
      input_.take();
      if (b == '\n') break;
      line->push_back(static_cast<char>(b));
    }
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return true;
  }

  uint8_t attribute_ = kNormalAttribute;

 private:
  enum class Mode { kAsStarted, kLine, kKeys };

  // Keys: no line editing, no echo, CR kept apart from LF (so CR LF can be
  // one Enter), signals still on so Ctrl-C interrupts. Lines: canonical
  // with echo.
  void setMode(Mode mode) {
    if (!g_guard.stdin_is_tty || mode == mode_) return;
    termios t = g_guard.as_started;
    if (mode == Mode::kKeys) {
      t.c_lflag &= ~(ICANON | ECHO);
      t.c_iflag &= ~(ICRNL | INLCR | IGNCR);
      t.c_cc[VMIN] = 1;
      t.c_cc[VTIME] = 0;
    } else {
      t.c_lflag |= ICANON | ECHO;
      t.c_iflag |= ICRNL;
    }
    g_guard.termios_changed = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &t);
    mode_ = mode;
  }

  std::string output_;
  StdinReader input_;
  bool after_cr_ = false;
  Mode mode_ = Mode::kAsStarted;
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
  AnsiConsole() { g_guard.ansi_output = 1; }
  ~AnsiConsole() override {
    if (g_live_console == this) finishLiveConsole();
  }

  void clearScreen() override {
    showAttribute();  // the clear paints with the current background
    emit("\x1b[2J\x1b[H");
    row_ = column_ = 1;
  }
  void moveTo(int row, int column) override {
    row_ = std::clamp(row, 1, kScreenRows);
    column_ = std::clamp(column, 1, kScreenColumns);
    emit("\x1b[" + std::to_string(row_) + ";" + std::to_string(column_) + "H");
  }
  void clearToEndOfLine() override {
    showAttribute();
    emit("\x1b[K");
  }
  void putCharacter(char c) override {
    showAttribute();
    char one = shown(c);
    emit({&one, 1});
    // DOS moves on at once after column 80; a terminal would wait.
    if (++column_ > kScreenColumns) endLine();
  }
  void endLine() override {
    emit("\r\n");
    column_ = 1;
    row_ = std::min(row_ + 1, kScreenRows);
  }
  void bell() override { emit("\a"); }
  void setCursorVisible(bool visible) override {
    if (visible == cursor_visible_) return;
    cursor_visible_ = visible;
    emit(visible ? "\x1b[?25h" : "\x1b[?25l");
    g_guard.menu_shown = visible ? 0 : 1;
  }
  bool readLine(std::string* line) override {
    if (!readRawLine(line)) return false;
    if (g_guard.stdin_is_tty) {
      column_ = 1;  // the terminal echoed the line and its Enter
      row_ = std::min(row_ + 1, kScreenRows);
    } else {
      write(*line);
      endLine();
    }
    return true;
  }

  void finish() override {
    if (shown_attribute_ != kNormalAttribute) emit("\x1b[0m");
    shown_attribute_ = kNormalAttribute;
    setCursorVisible(true);
    SystemConsole::finish();
  }

 private:
  // DOS colour numbers in ANSI order (DOS has blue at 1, ANSI red).
  static constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

  void showAttribute() {
    if (shown_attribute_ == attribute_) return;
    shown_attribute_ = attribute_;
    if (attribute_ == kNormalAttribute) {
      emit("\x1b[0m");
      return;
    }
    int foreground = attribute_ & 0x0F;
    int background = (attribute_ >> 4) & 0x07;
    std::string sgr = "\x1b[0;";
    if (attribute_ & 0x80) sgr += "5;";
    sgr += std::to_string((foreground >= 8 ? 90 : 30) +
                          kAnsiColour[foreground & 7]);
    sgr += ";" + std::to_string(40 + kAnsiColour[background]) + "m";
    emit(sgr);
  }

  int row_ = 1;
  int column_ = 1;
  int shown_attribute_ = -1;  // not known until the first SGR
  bool cursor_visible_ = true;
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
  }
  void endLine() override {
    emit("\n");
    line_open_ = false;
    row_ = std::min(row_ + 1, kScreenRows);
  }
  void bell() override { emit("\a"); }
  void setCursorVisible(bool) override {}
  bool readLine(std::string* line) override {
    if (!readRawLine(line)) return false;
    write(*line);  // so that a log of the run shows what was answered
    endLine();
    return true;
  }

 private:
  void closeLine() {
    if (line_open_) endLine();
  }

  int row_ = 1;
  bool line_open_ = false;
};

}  // namespace

std::unique_ptr<Console> makeSystemConsole() {
  installGuard();
  if (isatty(STDOUT_FILENO)) return std::make_unique<AnsiConsole>();
  return std::make_unique<PlainConsole>();
}

}  // namespace core
