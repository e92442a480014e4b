// The recorder: one poll loop over the TNC (a socket or a serial line), the
// control pipe that the signal handlers write, and a timer for the gap that
// ends a pass and the pause before the next connection attempt. Nothing
// else wakes it: with no frame arriving it sleeps until the gap is over.
#ifndef RECORDER_RECORDER_H_
#define RECORDER_RECORDER_H_

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "recorder/capture_file.h"
#include "recorder/clock.h"
#include "recorder/frame_sink.h"
#include "recorder/kiss_deframer.h"
#include "recorder/signals.h"
#include "recorder/tnc_link.h"

namespace recorder {

struct RecorderSetup {
  TncTarget target;
  std::string directory = ".";
  int64_t gap_ms = int64_t{3} * 60 * 1000;
  Clock* clock = nullptr;
  // SIGHUP ends the pass; SIGINT and SIGTERM end the pass and the run.
  SignalSource* signals = nullptr;
  // Receives each line for standard error, without its newline.
  std::function<void(const std::string&)> log;
  // Sinks after the capture file, such as the archive.
  std::vector<FrameSink*> more_sinks;
};

// The pause before connection attempt `failures` + 1, after `failures`
// attempts in a row came to nothing: none after the first, then 1 s, 2 s,
// 4 s ... and at most 30 s.
int64_t reconnectPauseMs(int failures);

class Recorder {
 public:
  explicit Recorder(RecorderSetup setup);
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Records until SIGINT or SIGTERM comes (exit code 0) or a file operation
  // fails (its errno, after one line).
  int run();

 private:
  enum class LinkState { kWaiting, kConnecting, kConnected };

  void say(const std::string& text);
  void startAttempt(int64_t now);
  void attemptFailed(int error, int64_t now);
  void connected(int64_t now);
  void lost(const std::string& why, int64_t now);
  // Reads what the TNC sent; false after a failed file operation.
  bool readTnc(int64_t now, short events);
  bool takeFrame(std::span<const uint8_t> frame, int64_t now);
  // Ends the open pass (if any) with `reason` in its line; false after a
  // failed file operation.
  bool endPass(const char* reason);
  void fail(const core::Status& status);

  RecorderSetup setup_;
  CaptureFile file_;
  std::vector<FrameSink*> sinks_;
  KissDeframer deframer_;

  LinkState link_ = LinkState::kWaiting;
  int fd_ = -1;
  size_t address_ = 0;      // the TCP address being tried
  int failures_ = 0;        // attempts in a row that came to nothing
  int last_error_ = 0;      // of the last failed attempt, to say it once
  bool got_bytes_ = false;  // on the present connection
  int64_t connected_at_ = 0;
  int64_t retry_at_ = 0;
  int64_t connect_deadline_ = kNoDeadline;

  bool pass_open_ = false;
  Pass pass_;
  int64_t last_frame_ = 0;
  int exit_code_ = 0;

  std::array<uint8_t, 65536> buffer_{};
};

}  // namespace recorder

#endif  // RECORDER_RECORDER_H_
