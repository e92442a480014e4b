// SIGINT and SIGTERM during a write: the handler only notes the signal and
// interrupts the statement running, so that the file in progress is
// rolled back and the run ends with 128 + the signal. One small place, so
// that a process-wide guard can take these signals over later.
#ifndef ARCHIVE_STOP_SIGNALS_H_
#define ARCHIVE_STOP_SIGNALS_H_

namespace archive {

class Store;

class StopSignals {
 public:
  // Handlers set while the object lives; the previous ones back after.
  explicit StopSignals(Store* store);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The signal that came, or 0.
  static int pending();
};

}  // namespace archive

#endif  // ARCHIVE_STOP_SIGNALS_H_
