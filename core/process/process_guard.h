// The one signal and resource policy of a program, installed once at start
// by installProcessGuard, before any file is created:
//
//  - SIGPIPE and SIGXFSZ are ignored: a write whose reader has gone fails
//    with EPIPE, and one past the file size limit (ulimit -f) with EFBIG,
//    so the program ends with the error number like any failed write.
//  - SIGINT, SIGTERM, SIGHUP and SIGQUIT end the program: first the
//    cleanup hooks run (they remove what the run had not finished: every
//    program that marks unfinished files registers removeUnfinishedFiles
//    of core/files/unfinished_files.h; runProgram does it), then
//    the restore hooks with Restore::kEnd (the terminal put back), each in
//    the order registered, and the process dies of the signal, so that its
//    parent sees it (a shell shows 128 + N).
//  - SIGTSTP is the default stop unless handleStops() was called; then the
//    restore hooks run with Restore::kStop before the stop.
//  - SIGCONT and SIGWINCH keep their defaults unless watched.
//  - A watched signal (watchSignal) is only noted: a flag that takeSignal
//    reads and clears, and a byte down a pipe whose read end
//    (signalWakeDescriptor) a poll loop waits on beside its other inputs.
//    Any signal may be watched, an ending one too, in place of the ending
//    above; the program then acts on it in its own time (a recorder that
//    closes its capture whole and exits 0 on SIGINT and SIGTERM and starts
//    a new pass on SIGHUP watches those three). Its loop:
//
//      pollfd fds[] = {{socket, POLLIN, 0},
//                      {process::signalWakeDescriptor(), POLLIN, 0}};
//      poll(fds, 2, timeout);
//      if (fds[1].revents) process::drainSignalWake();
//      if (process::takeSignal(SIGINT) || process::takeSignal(SIGTERM)) ...
//      if (process::takeSignal(SIGHUP)) ...
//
//    After a wake, ask for every signal you watch: the drain empties the
//    pipe for all of them. Arrivals between two takes count once.
//
// A signal that was ignored when the program started (nohup) stays
// ignored, whatever is registered for it.
//
// Hooks run inside a signal handler: they may only make async-signal-safe
// calls, and must never block (writeWithin is for the terminal). They are
// registered from the program, never from a handler; a few of each fit
// (kMaxHooks), a registration beyond is refused, and one of a hook
// already there changes nothing.
#ifndef CORE_PROCESS_PROCESS_GUARD_H_
#define CORE_PROCESS_PROCESS_GUARD_H_

#include <signal.h>

#include <cstddef>

namespace core::process {

// The signals that end a program after its cleanup and restore hooks.
inline constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
inline constexpr int kMaxHooks = 4;

enum class Restore { kEnd, kStop };
using CleanupHook = void (*)();
using RestoreHook = void (*)(Restore why);

// Idempotent; every function below installs the guard first if needed.
void installProcessGuard();

bool addCleanupHook(CleanupHook hook);
bool addRestoreHook(RestoreHook hook);
// Takes SIGTSTP: the restore hooks (kStop), then the stop. When the
// process is continued, SIGCONT is noted if watched.
void handleStops();

// See the header comment. False when the signal stays ignored or cannot
// be caught, or when the wake pipe could not be made (the flag is then
// still kept).
bool watchSignal(int signal_number);
// The read end of the wake pipe (non-blocking, close-on-exec); -1 until a
// signal is watched.
int signalWakeDescriptor();
// Empties the wake pipe.
void drainSignalWake();
// Whether `signal_number` came since the last take; clears it. One load
// when it did not.
bool takeSignal(int signal_number);

// For hooks: writes `bytes` to `fd` without ever blocking longer than
// `budget_ms` in all (a terminal whose output is stopped by Ctrl-S takes
// nothing), then gives up. Async-signal-safe. Returns whether all went.
bool writeWithin(int fd, const char* bytes, size_t size, int budget_ms);

}  // namespace core::process

#endif  // CORE_PROCESS_PROCESS_GUARD_H_
