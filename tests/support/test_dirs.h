// Scratch directories, small file helpers and runs of the built programs
// with piped input, for the tests of every subsystem.
#ifndef TESTS_SUPPORT_TEST_DIRS_H_
#define TESTS_SUPPORT_TEST_DIRS_H_

#include <chrono>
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
  int exit_code = -1;  // the exit code, or 128 + the signal that ended it
  std::string output;  // standard output and standard error, interleaved
};

// Runs `binary` with `args` in `working_dir`; standard input is a pipe that
// carries `stdin_bytes` and is then closed; standard output is not a
// terminal. A run that outlasts `timeout` is killed (exit code 137).
RunResult runProgram(
    const std::string& binary, const std::vector<std::string>& args,
    std::string_view stdin_bytes, const std::string& working_dir,
    std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace test_support

#endif  // TESTS_SUPPORT_TEST_DIRS_H_
