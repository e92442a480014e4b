// What the recorder's tests share: a clock they drive, a fake TNC that
// serves KISS on a loopback port, the recorder run on its own thread with
// its log lines collected, and frames made to measure.
#ifndef TESTS_RECORDER_RECORDER_FIXTURE_H_
#define TESTS_RECORDER_RECORDER_FIXTURE_H_

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "recorder/clock.h"
#include "recorder/recorder.h"

namespace recorder_test {

using std::chrono::milliseconds;

// Time moves only when the test says so; each move wakes the recorder.
class FakeClock : public recorder::Clock {
 public:
  FakeClock();
  ~FakeClock() override;
  int64_t monotonicMs() override { return ms_; }
  std::time_t utcSeconds() override { return start_utc_ + ms_ / 1000; }
  int wakeFd() override { return wake_; }
  void advance(int64_t ms);
  // 2026-12-31 16:00:00 UTC at the start unless set.
  void setUtcStart(std::time_t utc) { start_utc_ = utc; }

 private:
  std::atomic<int64_t> ms_{1000};
  std::atomic<std::time_t> start_utc_{1798732800};
  int wake_ = -1;
};

// Signals sent by the test: each byte down a pipe is a signal number.
class PipeSignals : public recorder::SignalSource {
 public:
  PipeSignals();
  ~PipeSignals() override;
  void send(int number);
  int descriptor() const override { return ends_[0]; }
  recorder::SignalRequests take() override;

 private:
  int ends_[2] = {-1, -1};
};

// A TNC on 127.0.0.1 that takes one connection at a time.
class FakeTnc {
 public:
  // Port 0 takes a free one.
  explicit FakeTnc(int port = 0);
  ~FakeTnc();
  int port() const { return port_; }
  // Waits for the recorder's connection; false after `timeout`.
  bool accept(milliseconds timeout = milliseconds(5000));
  // Sends everything, as fast as the socket takes it.
  bool send(std::string_view bytes);
  // Closes the connection; the TNC still listens.
  void hangUp();
  // The TNC dies: its connection and its listening socket close.
  void kill();

 private:
  int port_ = 0;
  int listener_ = -1;
  int connection_ = -1;
};

// The recorder on a thread of its own, stopped (as by SIGTERM) when the
// object goes or by stop().
class RecorderRun {
 public:
  RecorderRun(recorder::TncTarget target, const std::string& directory,
              recorder::Clock* clock, int64_t gap_ms = int64_t{3} * 60 * 1000,
              std::vector<recorder::FrameSink*> more_sinks = {});
  ~RecorderRun();
  // As if the process had received signal `number`.
  void signal(int number);
  int stop();  // SIGTERM, then the exit code
  // The log lines so far.
  std::vector<std::string> lines();
  // Waits for a log line that holds `text` (the `nth` such, from 1).
  bool waitForLine(std::string_view text, int nth = 1,
                   milliseconds timeout = milliseconds(10000));
  int linesWith(std::string_view text);
  bool finished() const { return finished_; }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  PipeSignals signals_;
  std::atomic<bool> finished_{false};
  int exit_code_ = -1;
  std::thread thread_;
};

recorder::TncTarget loopbackTarget(int port);

// A program (kissrec unless named) started with its standard error on a
// pipe, its standard output on /dev/null and its standard input on
// /dev/null or, with `input`, a pipe; `before_exec` runs in the child.
class Started {
 public:
  explicit Started(const std::vector<std::string>& args,
                   const std::function<void()>& before_exec = {},
                   const std::string& program = "", bool input = false);
  ~Started();  // kills a program still running
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;

  void signal(int number);
  // Writes all of `bytes` to its standard input; closeInput() ends it.
  bool write(std::string_view bytes);
  void closeInput();
  // Waits until its standard error holds `text`.
  bool waitForError(std::string_view text,
                    milliseconds timeout = milliseconds(10000));
  // Waits for the end (killed after 20 s); the exit code, or 128 + the
  // signal.
  int finish();
  // Its standard error so far.
  const std::string& errors() const { return errors_; }

 private:
  // Reads what is there within `timeout_ms`; false at the end of the pipe.
  bool readErrors(int timeout_ms);

  pid_t pid_ = -1;
  int input_ = -1;
  int errors_fd_ = -1;
  std::string errors_;
};

// Polls `ready` every few milliseconds; false after `timeout`.
bool waitFor(const std::function<bool()>& ready,
             milliseconds timeout = milliseconds(10000));

// The bytes between the FENDs of a TLM-like frame number `n`: the KISS
// command 0, an address field, and `n`'s bytes, lengths varying with `n`
// and FEND and FESC escaped inside.
std::string frameBody(uint32_t n);
// FEND, `body`, FEND.
std::string framed(std::string_view body);
// Frames `first` to `last` - 1, each between its own FENDs.
std::string frames(uint32_t first, uint32_t last);
// The size of a file; 0 when there is none.
size_t sizeOf(const std::string& path);

}  // namespace recorder_test

#endif  // TESTS_RECORDER_RECORDER_FIXTURE_H_
