// Helpers of the fault tests: files and directories this process can find
// but not use (also as root, where permission bits stop nothing), a limit
// on the size of files written by the programs a test starts, and a
// snapshot of a directory tree to prove that a failed run lost nothing.
#ifndef TESTS_FAULTS_FAULT_SUPPORT_H_
#define TESTS_FAULTS_FAULT_SUPPORT_H_

#include <sys/resource.h>

#include <csignal>
#include <map>
#include <set>
#include <string>
#include <string_view>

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
  char kind = '?';  // 'f' file, 'd' directory, 'l' link
  unsigned mode = 0;
  long long size = 0;
  bool readable = false;
  std::string bytes;  // the contents, or the target of a link
};
using Snapshot = std::map<std::string, Entry>;
Snapshot takeSnapshot(const std::string& dir);

// Fails the test unless every entry of `before` is in `after` as it was,
// under its new name where `renamed` gives one (paths relative to the
// snapshot's directory). Entries named in `may_grow` may have gained bytes
// at their end (a log); new entries are allowed (nothing is cleaned up).
void expectNothingLost(const Snapshot& before, const Snapshot& after,
                       const std::set<std::string>& may_grow = {},
                       const std::map<std::string, std::string>& renamed = {});

// Fails the test unless the run ended with exit code `error_number` and its
// last line is "I/O error N (meaning): NAME".
void expectIoError(const test_support::RunResult& result, int error_number,
                   std::string_view name);

}  // namespace faults

#endif  // TESTS_FAULTS_FAULT_SUPPORT_H_
