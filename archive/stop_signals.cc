/*
 * Turns SIGINT and SIGTERM into a stop request that a writer can poll, and gives the earlier
 * handlers back at the end. Its state is process-wide, so one object at a time may live.
 */
#include "archive/stop_signals.h"

#include <signal.h>

#include <atomic>

#include "archive/store.h"

namespace archive {
namespace {

volatile sig_atomic_t g_signal = 0;
std::atomic<Store*> g_store{nullptr};
struct sigaction g_previous_int;
struct sigaction g_previous_term;

void onStop(int signal_number) {
  // The first signal is the one reported; later ones still interrupt.
  if (g_signal == 0) g_signal = signal_number;
  Store* store = g_store.load();
  if (store != nullptr) store->interrupt();
}

}  // namespace

StopSignals::StopSignals(Store* store) {
  g_signal = 0;
  g_store.store(store);
  struct sigaction action {};
  action.sa_handler = onStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &g_previous_int);
  sigaction(SIGTERM, &action, &g_previous_term);
}

StopSignals::~StopSignals() {
  sigaction(SIGINT, &g_previous_int, nullptr);
  sigaction(SIGTERM, &g_previous_term, nullptr);
  g_store.store(nullptr);
}

int StopSignals::pending() { return g_signal; }

}  // namespace archive
