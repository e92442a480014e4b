/*
 * Turns signals noted by the process guard into requests: after install, the loop waits on
 * descriptor and calls take once it is readable.
 */
#include "recorder/signals.h"

#include <csignal>

#include "core/process/process_guard.h"

namespace recorder {

bool ProcessSignals::install() {
  core::process::installProcessGuard();
  // A signal ignored from the start (nohup) stays ignored: not a failure.
  core::process::watchSignal(SIGINT);
  core::process::watchSignal(SIGTERM);
  core::process::watchSignal(SIGHUP);
  return core::process::signalWakeDescriptor() >= 0;
}

int ProcessSignals::descriptor() const {
  return core::process::signalWakeDescriptor();
}

SignalRequests ProcessSignals::take() {
  // Drained before the notes are read, so a signal landing in between wakes the loop again.
  core::process::drainSignalWake();
  SignalRequests requests;
  requests.new_pass = core::process::takeSignal(SIGHUP);
  // Asked first, so SIGTERM wins when both came.
  if (core::process::takeSignal(SIGTERM)) {
    requests.stop = SIGTERM;
  } else if (core::process::takeSignal(SIGINT)) {
    requests.stop = SIGINT;
  }
  return requests;
}

}  // namespace recorder
