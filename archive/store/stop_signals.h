// SIGINT and SIGTERM during an import, taken through the process guard:
// on arrival the statement running is interrupted (sqlite3_interrupt may
// be called from a handler, as the sqlite3 shell does), so that the file
// in progress is rolled back and the run ends with 128 + the signal.
#ifndef ARCHIVE_STORE_STOP_SIGNALS_H_
#define ARCHIVE_STORE_STOP_SIGNALS_H_

namespace archive {

class Store;

class StopSignals {
 public:
  // From the first object on, the process keeps the two signals for the
  // import (a signal is then noted, never the end of the process); while
  // an object lives, their arrival interrupts `store`.
  explicit StopSignals(Store* store);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The first signal that came since the object was made, or 0.
  static int pending();
  // The guard's wake pipe, readable once a signal came; -1 if none.
  static int wakeDescriptor();
};

}  // namespace archive

#endif  // ARCHIVE_STORE_STOP_SIGNALS_H_
