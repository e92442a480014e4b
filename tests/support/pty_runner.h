// Runs a program on a pseudo-terminal (80 x 25 and TERM=xterm unless told
// otherwise), to test what it does when standard input and output are a
// terminal. The program runs as a shell's foreground job: in a process
// group of its own under a parent in its session, so that Ctrl-Z stops it.
#ifndef TESTS_SUPPORT_PTY_RUNNER_H_
#define TESTS_SUPPORT_PTY_RUNNER_H_

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace test_support {

struct PtyOptions {
  PtyOptions& window(int new_rows, int new_columns) {
    rows = new_rows;
    columns = new_columns;
    return *this;
  }
  // When the program stops, its parent takes the terminal back, as a shell
  // does: the stopped job is then in the background (for `kill %1`).
  PtyOptions& shellTakesTerminalOnStop() {
    take_terminal_on_stop = true;
    return *this;
  }
  // "NAME=VALUE" set, or "NAME" unset, in the program's environment.
  PtyOptions& setenv(std::string entry) {
    environment.push_back(std::move(entry));
    return *this;
  }

  int rows = 25;
  int columns = 80;
  bool take_terminal_on_stop = false;
  std::vector<std::string> environment;
};

class PtyRun {
 public:
  // Starts `binary` with `args` in `working_dir`, its standard input,
  // output and error the terminal; a failure to start is a test failure.
  PtyRun(const std::string& binary, const std::vector<std::string>& args,
         const std::string& working_dir, const PtyOptions& options = {});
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
  // Gives the terminal a new size (the program gets SIGWINCH).
  void resize(int rows, int columns);
  // True while the program is stopped (by Ctrl-Z, say).
  bool stopped() const;
  // True while the program's process group is the terminal's foreground.
  bool inForeground() const;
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
  pid_t pid_ = -1;  // the job's parent, which ends as the job did
  pid_t job_ = -1;  // the program
  int exit_code_ = -1;
  std::string output_;
};

// The modes of a terminal before any program has touched it.
termios freshTerminalModes();
// Keys are read one by one: neither line mode nor echo.
bool inKeyMode(const PtyRun& run);
// The modes a program must leave as it found them.
void expectSameModes(const termios& a, const termios& b);

}  // namespace test_support

#endif  // TESTS_SUPPORT_PTY_RUNNER_H_
