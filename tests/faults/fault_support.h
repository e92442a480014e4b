// Helpers of the fault tests: files and directories this process can find
// but not use (also as root, where permission bits stop nothing), a limit
// on the size of files written by the programs a test starts, and a
// snapshot of a directory tree to prove that a failed run lost nothing.
#ifndef TESTS_FAULTS_FAULT_SUPPORT_H_
#define TESTS_FAULTS_FAULT_SUPPORT_H_

#include <sys/resource.h>

#include <csignal>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <string_view>

#include "gtest/gtest.h"
#include "tests/support/test_dirs.h"

namespace faults {

// Each returns false (with `why`) when this system offers no such file;
// the test then skips.
//
// A file of `bytes` that cannot be opened for reading: mode 000, or where
// that is no obstacle, a link to a kernel file nobody may read.
bool makeUnreadableFile(const std::string& path, std::string_view bytes,
                        std::string* why);
// A file of `bytes` that cannot be opened for writing: mode 444, or a link
// to a kernel file nobody may write (its bytes are then the kernel's).
bool makeUnwritableFile(const std::string& path, std::string_view bytes,
                        std::string* why);
// An existing directory in which no file can be created: mode 555, or,
// when `link_allowed`, a link to a kernel directory.
bool makeReadOnlyDirectory(const std::string& path, bool link_allowed,
                           std::string* why);
// Takes write permission from an existing directory; false when that does
// not stop this process (root).
bool takeWritePermission(const std::string& path, std::string* why);

// While it lives, files written by programs started from this process stop
// growing at `bytes`, as under `ulimit -f`. The programs meet it with
// SIGXFSZ at its default disposition, as a user's do.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_;
};

// Every entry below a directory: its kind, permission bits, size, and its
// bytes (when readable) or link target.
struct Entry {
  char kind = '?';  // 'f' file, 'd' directory, 'l' link, 'o' other
  unsigned mode = 0;
  long long size = 0;
  bool readable = false;
  std::string bytes;  // the contents, or the target of a link
};
using Snapshot = std::map<std::string, Entry>;
Snapshot takeSnapshot(const std::string& dir);

// Fails the test unless every entry of `before` is in `after` as it was,
// under its new name where `renamed` gives one (paths relative to the
// snapshot's directory), and no hidden scratch file is left in `after`.
// Entries named in `may_grow` may have gained bytes at their end (a log);
// other new entries are allowed (nothing is cleaned up).
void expectNothingLost(const Snapshot& before, const Snapshot& after,
                       const std::set<std::string>& may_grow = {},
                       const std::map<std::string, std::string>& renamed = {});

// Fails the test unless the run ended with exit code `error_number` and its
// last line is "I/O error N (meaning): NAME".
void expectIoError(const test_support::RunResult& result, int error_number,
                   std::string_view name);

// One of the five programs as the fault tests run it.
struct Program {
  const char* binary;
  const char* log;
  // The name of its capture: the one typed, or the one its scan finds.
  const char* capture;
  // What a program that asks reads after the two file names; nullptr for
  // ORBSIFT and RETITLE, which ask nothing.
  const char* keys;
  bool asks() const { return keys != nullptr; }
};
// FLAGDUMP, ORBTAB, VALTAB, ORBSIFT, RETITLE.
extern const Program kFlagdump, kOrbtab, kValtab, kOrbsift, kRetitle;
void PrintTo(const Program& program, std::ostream* os);
// Names the cases of a test over programs.
std::string programTestName(const ::testing::TestParamInfo<Program>& info);

// Frames of every kind from PACSAT, so that each program has work in it (a
// table, a copy, the archive name 0419HHMM.16R with the minute given).
std::string smallCapture(int minute = 5);
// Puts the capture of the program's `run`-th run and the coefficient file
// PACCOEF into `dir`. The capture is the same for every run, except that
// RETITLE's takes the name 041913MM.16R with MM = 05 + run.
void prepareCapture(const Program& program, const std::string& dir,
                    int run = 0);
// What that run renames: {capture, archive name} for RETITLE.
std::map<std::string, std::string> renamedBy(const Program& program,
                                             int run = 0);
// What a program that asks is given: the capture, `table`, the keys.
std::string answers(const Program& program, std::string_view table);
// The programs of a sanitizer build need more address space than a test
// of a memory limit can give them.
bool underSanitizer();

test_support::RunResult runProgram(const Program& program,
                                   const std::string& dir,
                                   std::string_view table = "OUT.TXT");

}  // namespace faults

#endif  // TESTS_FAULTS_FAULT_SUPPORT_H_
