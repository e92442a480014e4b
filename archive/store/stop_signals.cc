/*
 * Notes the first SIGINT or SIGTERM for the process and interrupts the store in use, with the
 * watching itself left to core::process.
 */
#include "archive/store/stop_signals.h"

#include <signal.h>

#include <atomic>

#include "archive/store/store.h"
#include "core/process/process_guard.h"

namespace archive {
namespace {

volatile sig_atomic_t g_signal = 0;
std::atomic<Store*> g_store{nullptr};

void onStop(int signal_number) {
  if (g_signal == 0) g_signal = signal_number;
  Store* store = g_store.load();
  if (store != nullptr) store->interrupt();
}

}  // namespace

StopSignals::StopSignals(Store* store) {
  g_signal = 0;
  g_store.store(store);
  core::process::watchSignal(SIGINT, onStop);
  core::process::watchSignal(SIGTERM, onStop);
}

// The noted signal outlives the object: pending() still reports it until the next constructor
// clears it.
StopSignals::~StopSignals() { g_store.store(nullptr); }

int StopSignals::pending() { return g_signal; }

int StopSignals::wakeDescriptor() {
  return core::process::signalWakeDescriptor();
}

}  // namespace archive
