#include "core/console/system_console.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/console/ansi_console.h"
#include "core/console/plain_console.h"
#include "core/console/terminal_state.h"
#include "core/process/process_guard.h"

namespace core {
namespace {

SystemConsole* g_live_console = nullptr;

// The typed characters of a line, without sequences and control bytes.
std::string withoutControls(const std::string& line) {
  StringKeyInput input(line);
  KeyState state;
  std::string kept;
  for (Key key; decodeKey(input, &state, &key);) {
    if (!key.extended && key.code >= 0x20 && key.code != 0x7F) {
      kept.push_back(static_cast<char>(key.code));
    }
  }
  return kept;
}

}  // namespace

void finishLiveConsole() {
  if (g_live_console != nullptr) {
    SystemConsole* console = g_live_console;
    g_live_console = nullptr;
    console->finish();
  }
  restoreTermios();
}

bool isLiveConsole(const SystemConsole* console) {
  return console == g_live_console;
}

SystemConsole::SystemConsole() {
  static const bool finished_at_exit = std::atexit(finishLiveConsole) == 0;
  (void)finished_at_exit;
  g_live_console = this;
}

bool SystemConsole::readKey(Key* key) {
  flush();
  setMode(Mode::kKeys);
  return decodeKey(*this, &key_state_, key);
}

bool SystemConsole::readLine(std::string* line, size_t keep) {
  if (editsLines()) {
    if (!editLine(line)) return false;
    if (line->size() > keep) line->resize(keep);
    return true;
  }
  flush();
  setMode(Mode::kLine);
  dropLineFeedOfEnter(*this, &key_state_);
  line->clear();
  if (peek(kWaitForInput) < 0) return false;
  if (g_terminal.stdin_is_tty) {
    readTerminalLine(line);
  } else {
    readPipedLine(line, keep);
  }
  if (line->size() > keep) line->resize(keep);
  return true;
}

void SystemConsole::pollTerminalEvents() {
  const bool continued = process::takeSignal(SIGCONT);
  const bool resized = process::takeSignal(SIGWINCH);
  if (!continued && !resized) return;
  if (continued) reenterMode();
  refresh();
  flush();
}

void SystemConsole::finish() {
  flush();
  restoreTermios();
  mode_ = Mode::kAsStarted;
}

void SystemConsole::emit(std::string_view bytes) {
  if (quit_) return;
  output_ += bytes;
  if (output_.size() >= 8192) flush();
}

// Ctrl-Z waits until a write is whole, so that its own sequences never land
// inside one of ours; the signals that end the program do not wait (their
// reset never blocks).
void SystemConsole::flush() {
  if (g_terminal.output_gone || quit_) output_.clear();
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
    if (n < 0 && errno == EPIPE) g_terminal.output_gone = 1;
    if (n <= 0) break;  // nowhere to write to: drop it
    done += static_cast<size_t>(n);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  output_.clear();
}

// Keys: no line editing, no echo, CR kept apart from LF (so CR LF can be
// one Enter), signals still on so Ctrl-C interrupts and Ctrl-Z stops.
// Lines: canonical with echo.
void SystemConsole::setMode(Mode mode) {
  if (!g_terminal.stdin_is_tty || mode == mode_ || quit_) return;
  termios t = g_terminal.as_started;
  if (mode == Mode::kKeys) {
    t.c_lflag &= ~(ICANON | ECHO);
    t.c_iflag &= ~(ICRNL | INLCR | IGNCR);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
  } else if (mode == Mode::kLine) {
    t.c_lflag |= ICANON | ECHO;
    t.c_iflag |= ICRNL;
  }
  g_terminal.termios_changed = 1;
  tcsetattr(STDIN_FILENO, TCSANOW, &t);
  mode_ = mode;
}

// A byte typed while the picture is hidden goes to the notice. A follow-up
// byte waits on standard input alone.
SystemConsole::Fill SystemConsole::fill(int wait_ms) {
  if (quit_) return Fill::kEnded;
  const bool follow_up = wait_ms != kWaitForInput;
  if (!follow_up) pollTerminalEvents();
  const int wake = process::signalWakeDescriptor();
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake, POLLIN, 0}};
  const nfds_t count = follow_up || wake < 0 ? 1 : 2;
  const int timeout = follow_up && g_terminal.stdin_is_tty ? wait_ms : -1;
  const int ready = poll(fds, count, timeout);
  if (ready < 0) return errno == EINTR ? Fill::kNothing : Fill::kEnded;
  if (ready == 0) return Fill::kEnded;
  if (count == 2 && fds[1].revents != 0) {
    process::drainSignalWake();
    return Fill::kNothing;
  }
  char block[4096];
  ssize_t n = ::read(STDIN_FILENO, block, sizeof block);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return Fill::kNothing;
  if (n <= 0) return Fill::kEnded;
  if (!follow_up && g_terminal.stdin_is_tty && hidden()) {
    takeNoticeInput(std::string_view(block, static_cast<size_t>(n)));
    return Fill::kNothing;
  }
  buffer_.assign(block, static_cast<size_t>(n));
  next_ = 0;
  return Fill::kRead;
}

int SystemConsole::peek(int wait_ms) {
  while (next_ >= buffer_.size()) {
    if (fill(wait_ms) == Fill::kEnded) return -1;
  }
  return static_cast<unsigned char>(buffer_[next_]);
}

bool SystemConsole::editLine(std::string* line) {
  flush();
  setMode(Mode::kKeys);
  beginEdit();
  LineEditor editor(lineRoom());
  size_t shown_length = 0;
  size_t shown_cursor = 0;
  for (;;) {
    Key key;
    if (!decodeKey(*this, &key_state_, &key)) return false;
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

// Nobody typed the line where it is shown: what was answered is shown, so
// that a log of the run has it too.
//
// A line from a pipe may be endless (/dev/zero): it is shown as it comes
// and only `keep` characters of it are kept. A CR just before the line end
// is dropped.
void SystemConsole::readPipedLine(std::string* line, size_t keep) {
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
  for (int b; (b = peek(kWaitForInput)) >= 0;) {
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
void SystemConsole::readTerminalLine(std::string* line) {
  for (int b; (b = peek(kWaitForInput)) >= 0;) {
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

void SystemConsole::reenterMode() {
  Mode mode = mode_;
  mode_ = Mode::kAsStarted;
  setMode(mode);
}

std::unique_ptr<Console> makeSystemConsole() {
  guardTerminal();
  TerminalFacts facts;
  facts.stdout_terminal = g_terminal.stdout_is_tty;
  facts.stdin_terminal = g_terminal.stdin_is_tty;
  facts.term = std::getenv("TERM");
  facts.no_color = std::getenv("NO_COLOR");
  if (facts.stdout_terminal) windowSize(&facts.rows, &facts.columns);
  const ConsoleChoice choice = chooseConsole(facts);
  if (!choice.full_screen) return makePlainConsole();
  return makeAnsiConsole(choice.colour, choice.wait_for_room);
}

}  // namespace core
