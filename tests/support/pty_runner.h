// Runs a program on a pseudo-terminal of 80 x 25 (TERM=xterm), to test what
// it does when standard input and output are a terminal.
#ifndef TESTS_SUPPORT_PTY_RUNNER_H_
#define TESTS_SUPPORT_PTY_RUNNER_H_

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

class PtyRun {
 public:
  // Starts `binary` with `args` in `working_dir`, its standard input,
  // output and error the terminal; a failure to start is a test failure.
  PtyRun(const std::string& binary, const std::vector<std::string>& args,
         const std::string& working_dir);
  // Kills the program if it still runs.
  ~PtyRun();
  PtyRun(const PtyRun&) = delete;
  PtyRun& operator=(const PtyRun&) = delete;

  // Types bytes at the terminal.
  void send(std::string_view bytes);
  // Collects output until `done` holds for all output so far, the program
  // has ended and its output is drained, or `timeout` passes; returns
  // whether `done` held. `done` is asked again every few milliseconds even
  // when nothing arrives, so it may look at terminalModes() too.
  bool waitFor(const std::function<bool(const std::string& output)>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));
  bool waitFor(std::string_view text,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));
  void signal(int signal_number);
  // Waits for the end of the program, collecting its output: the exit
  // code, or 128 + the signal that ended it; -1 when it had to be killed
  // after `timeout`.
  int wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // Every byte the program wrote to the terminal so far.
  const std::string& output() const { return output_; }
  // The terminal's current modes, also after the program has ended (the
  // runner keeps its own descriptor of the terminal open).
  termios terminalModes() const;

 private:
  // Reads what is there within `timeout_ms`; false when nothing came.
  bool collect(int timeout_ms);
  // True once the program has ended (its exit code kept); with `drain`,
  // the output it left is read too.
  bool reaped(bool drain);

  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  int exit_code_ = -1;
  std::string output_;
};

}  // namespace test_support

#endif  // TESTS_SUPPORT_PTY_RUNNER_H_
