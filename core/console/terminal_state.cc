/*
 * Records how the terminal was found and undoes what the consoles changed, by two routes.
 * guardTerminal takes the record and hands putTerminalBack to the process guard, which resets
 * modes and screen; restoreTermios puts back the modes alone. Both go by the flags in g_terminal,
 * so a console has to set its flag for the matching reset to happen.
 */
#include "core/console/terminal_state.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "core/process/process_guard.h"

namespace core {
namespace {

// Clears row 25 without moving the cursor: a progress line does not
// outlast the program.
constexpr char kProgressClearSequence[] =
    "\x1b"
    "7\x1b[25;1H\x1b[0m\x1b[K\x1b"
    "8";
// How long a signal's reset may wait for a terminal that takes nothing.
constexpr int kResetBudgetMs = 100;

// The caller provides the room; the terminating zero is not copied.
void append(char* out, size_t* used, const char* sequence) {
  while (*sequence != '\0') out[(*used)++] = *sequence++;
}

// Async-signal-safe: tcsetattr, and one write that never blocks.
void putTerminalBack(process::Restore why) {
  if (g_terminal.termios_changed) {
    tcsetattr(STDIN_FILENO, TCSANOW, &g_terminal.as_started);
  }
  if (!g_terminal.ansi_output || g_terminal.output_gone) return;
  // Room for each sequence once, which is enough because the two clearing sequences exclude each
  // other.
  char out[sizeof kRegionResetSequence + sizeof kProgressClearSequence +
           sizeof kClearSequence + sizeof kResetSequence];
  size_t used = 0;
  if (g_terminal.scroll_region) {
    append(out, &used, kRegionResetSequence);
    g_terminal.scroll_region = 0;
  }
  const bool clear = why == process::Restore::kStop || g_terminal.menu_shown ||
                     g_terminal.notice_shown;
  if (clear) {
    append(out, &used, kClearSequence);
  } else if (g_terminal.progress_shown) {
    append(out, &used, kProgressClearSequence);
  }
  append(out, &used, kResetSequence);
  process::writeWithin(STDOUT_FILENO, out, used, kResetBudgetMs);
}

}  // namespace

TerminalState g_terminal;

void guardTerminal() {
  static bool guarded = false;
  if (guarded) return;
  guarded = true;
  // If the modes cannot be read, input counts as no terminal, and setMode then leaves it alone:
  // there would be nothing to go back to.
  g_terminal.stdin_is_tty =
      isatty(STDIN_FILENO) &&
      tcgetattr(STDIN_FILENO, &g_terminal.as_started) == 0;
  g_terminal.stdout_is_tty = isatty(STDOUT_FILENO);
  process::addRestoreHook(putTerminalBack);
  if (!g_terminal.stdin_is_tty && !g_terminal.stdout_is_tty) return;
  process::watchSignal(SIGWINCH);
  process::watchSignal(SIGCONT);
  process::handleStops();
}

void restoreTermios() {
  if (g_terminal.termios_changed) {
    tcsetattr(STDIN_FILENO, TCSANOW, &g_terminal.as_started);
    // With the flag cleared, a second call does nothing until the modes are changed again.
    g_terminal.termios_changed = 0;
  }
}

void writeOut(const char* bytes, size_t size) {
  if (g_terminal.output_gone) return;
  ssize_t ignored = ::write(STDOUT_FILENO, bytes, size);
  (void)ignored;
}

void windowSize(int* rows, int* columns) {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
    *rows = size.ws_row;
    *columns = size.ws_col;
  } else {
    *rows = *columns = 0;
  }
}

}  // namespace core
