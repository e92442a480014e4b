// Scratch directories, small file helpers and runs of the built programs
// with piped input, for the tests of every subsystem.
#ifndef TESTS_SUPPORT_TEST_DIRS_H_
#define TESTS_SUPPORT_TEST_DIRS_H_

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// A fresh directory under $TMPDIR (or /tmp), removed with all it holds when
// the object goes.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name.
  std::string file(std::string_view name) const;

 private:
  std::string path_;
};

// A fresh ScopedTempDir that is the working directory while the object
// lives, for the code that works in the current directory.
class ScopedWorkingDir {
 public:
  ScopedWorkingDir();
  ~ScopedWorkingDir();
  ScopedWorkingDir(const ScopedWorkingDir&) = delete;
  ScopedWorkingDir& operator=(const ScopedWorkingDir&) = delete;

  const std::string& path() const { return dir_.path(); }

 private:
  ScopedTempDir dir_;
  std::string old_;
};

// These report a failure to GoogleTest (and return empty) rather than throw.
void writeFile(const std::string& path, std::string_view bytes);
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);
// The names in a directory (no "." and ".."), sorted bytewise.
std::vector<std::string> listDir(const std::string& path);

#ifdef TELEMETRY_BIN_DIR
// Where the build put a program: TELEMETRY_BIN_DIR "/" program.
inline std::string binaryPath(std::string_view program) {
  return std::string(TELEMETRY_BIN_DIR) + "/" + std::string(program);
}
#endif

#ifdef TELEMETRY_SOURCE_DIR
// A file of examples/ in the source tree.
inline std::string readExample(std::string_view name) {
  return readFile(std::string(TELEMETRY_SOURCE_DIR) + "/examples/" +
                  std::string(name));
}
#endif

struct RunResult {
  int exit_code = -1;       // the exit code, or 128 + the signal that ended it
  std::string output;       // standard output and standard error, interleaved
  long peak_memory_kb = 0;  // the program's largest resident set
};

// Runs `binary` with `args` in `working_dir`; standard input is a pipe that
// carries `stdin_bytes` and is then closed; standard output is not a
// terminal. A run that outlasts `timeout` is killed (exit code 137).
RunResult runProgram(
    const std::string& binary, const std::vector<std::string>& args,
    std::string_view stdin_bytes, const std::string& working_dir,
    std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Every signal a program may meet as the user's shell leaves it: default
// dispositions, nothing blocked. For a child before it starts a program.
void useDefaultSignals();

// A program started in the background, as a user's shell would start it.
// Standard input is a pipe that carries `stdin_bytes` and stays open until
// closeInput(); standard output and error share a pipe that is read only
// by finish(), so that a program that writes more than the pipe holds
// waits until then.
class BackgroundRun {
 public:
  BackgroundRun(const std::string& binary, const std::vector<std::string>& args,
                std::string_view stdin_bytes, const std::string& working_dir);
  ~BackgroundRun();  // kills a program still running
  BackgroundRun(const BackgroundRun&) = delete;
  BackgroundRun& operator=(const BackgroundRun&) = delete;

  pid_t pid() const { return pid_; }
  // Bytes written by the program that nobody has read yet.
  size_t unreadOutput() const;
  // Polls `ready` until it holds; false when `timeout` passes first or the
  // program has ended.
  bool waitUntil(const std::function<bool()>& ready,
                 std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Writes all of `bytes` to its standard input (as it reads them).
  bool write(std::string_view bytes);
  void closeInput();
  // The reader goes: the program's writes fail as into a closed pipe.
  void closeOutput();
  void signal(int signal_number);
  // Reads the rest of the output and waits for the end (killed after
  // `timeout`).
  RunResult finish(
      std::chrono::milliseconds timeout = std::chrono::seconds(30));

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
};

}  // namespace test_support

#endif  // TESTS_SUPPORT_TEST_DIRS_H_
