// The recorder's signal policy. SIGINT, SIGTERM and SIGHUP are not acted on
// where they arrive: they are noted and wake the poll loop, which closes
// the capture whole (and stops, or begins a new pass for SIGHUP). The
// process guard (core/process) holds that policy beside the suite's own:
// SIGPIPE and SIGXFSZ ignored, so a failed write comes back as its errno;
// SIGQUIT ends the process at once (the open .KSP stays as it is).
#ifndef RECORDER_SIGNALS_H_
#define RECORDER_SIGNALS_H_

namespace recorder {

struct SignalRequests {
  int stop = 0;           // SIGINT or SIGTERM when one came, else 0
  bool new_pass = false;  // SIGHUP came
};

// Where the recorder learns of signals: a descriptor that becomes readable
// when one came, and what came.
class SignalSource {
 public:
  virtual ~SignalSource() = default;
  virtual int descriptor() const = 0;
  // Empties the descriptor and says what came since the last take.
  virtual SignalRequests take() = 0;
};

// The signals of the process, watched through the process guard.
class ProcessSignals : public SignalSource {
 public:
  // Registers SIGINT, SIGTERM and SIGHUP with the guard; false (errno
  // set) when its wake pipe cannot be made.
  bool install();
  int descriptor() const override;
  SignalRequests take() override;
};

}  // namespace recorder

#endif  // RECORDER_SIGNALS_H_
