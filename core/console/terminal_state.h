// The terminal as the system consoles found it and as they have changed
// it, kept where the process guard's restore hook can read it: the modes of
// standard input, and what the full screen stands in (a menu with the
// cursor hidden, a notice, a progress line, a scroll region). The hook puts
// back the modes and, without ever blocking on the terminal (output stopped
// by Ctrl-S takes nothing), resets the screen: cleared after a menu or a
// notice and on every stop, else only the progress line taken away.
#ifndef CORE_CONSOLE_TERMINAL_STATE_H_
#define CORE_CONSOLE_TERMINAL_STATE_H_

#include <signal.h>
#include <termios.h>

#include <cstddef>

namespace core {

// Fields the hook reads are written before it is registered, or as single
// sig_atomic_t stores.
struct TerminalState {
  bool stdin_is_tty = false;
  bool stdout_is_tty = false;
  termios as_started{};
  volatile sig_atomic_t termios_changed = 0;
  volatile sig_atomic_t ansi_output = 0;
  volatile sig_atomic_t menu_shown = 0;
  volatile sig_atomic_t notice_shown = 0;
  volatile sig_atomic_t progress_shown = 0;
  // A window taller than 25 rows scrolls rows 1 to 25 only, as DOS did.
  volatile sig_atomic_t scroll_region = 0;
  // Standard output's reader has gone (EPIPE): nothing more is written.
  volatile sig_atomic_t output_gone = 0;
};

extern TerminalState g_terminal;

// Once per process: notes the terminal, installs the process guard and
// registers the restore hook; where standard input or output is a
// terminal, also takes stops and watches SIGWINCH and SIGCONT.
void guardTerminal();
// The modes of standard input as the program found them.
void restoreTermios();
// Writes to standard output, unless its reader has gone; a failure is
// dropped.
void writeOut(const char* bytes, size_t size);
// The window of standard output; 0 x 0 when it is not known.
void windowSize(int* rows, int* columns);

// Sequences the consoles write themselves too.
inline constexpr char kResetSequence[] = "\x1b[0m\x1b[?25h";
// An interrupted menu (or notice) leaves no half screen behind for the
// shell to write into: the screen is cleared in the terminal's own colours,
// as after a normal end of the menus.
inline constexpr char kClearSequence[] = "\x1b[0m\x1b[2J\x1b[H";
// Ends the scroll region without moving the cursor (saved and restored
// around it).
inline constexpr char kRegionResetSequence[] =
    "\x1b"
    "7\x1b[r\x1b"
    "8";

}  // namespace core

#endif  // CORE_CONSOLE_TERMINAL_STATE_H_
