// Files a run has created and not yet finished: a table being written, a
// hidden scratch copy, a new log's header. When a signal ends the program,
// its handler removes them (removeUnfinishedFiles); every other end leaves
// them to the run, which keeps or removes them as its own rules say.
#ifndef CORE_FILES_UNFINISHED_FILES_H_
#define CORE_FILES_UNFINISHED_FILES_H_

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>

#include <string>
#include <string_view>

#include "core/process/process_guard.h"

namespace core {

// Holds back SIGINT, SIGTERM, SIGHUP and SIGQUIT while it lives, so that a
// file is never created without its mark (or marked before it exists).
class FatalSignalsHeld {
 public:
  FatalSignalsHeld();
  ~FatalSignalsHeld();
  FatalSignalsHeld(const FatalSignalsHeld&) = delete;
  FatalSignalsHeld& operator=(const FatalSignalsHeld&) = delete;

 private:
  sigset_t before_;
};

// The mark of one file the run created: `name` in the directory `dir_fd`
// (AT_FDCWD for the current directory), which must stay open while the
// mark stands, and the file's device and inode, taken from `fd`, its open
// descriptor. The name is removed only while it still names that file: a
// file put in its place is not the run's, and the run's own file renamed
// away is no longer at its name. Two marks can stand at a time; a further
// one, or a name longer than a path may be, is not kept (the file then
// stays after a signal).
class UnfinishedFile {
 public:
  UnfinishedFile() = default;
  ~UnfinishedFile() { release(); }
  UnfinishedFile(const UnfinishedFile&) = delete;
  UnfinishedFile& operator=(const UnfinishedFile&) = delete;

  void mark(int dir_fd, std::string_view name, int fd);
  // The file is finished, or no longer this run's to remove.
  void release();
  // Removes the file now, if its name still names it, and releases it.
  void remove();

 private:
  int slot_ = -1;
  bool known_ = false;
  int dir_fd_ = AT_FDCWD;
  std::string name_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

// Unlinks every marked file whose name still names it. Async-signal-safe:
// for signal handlers.
void removeUnfinishedFiles();

// Creates a hidden scratch file beside `path` (relative to `dir_fd`, its
// last part NAME): ".NAME.<pid>.<n>" for the first n from 0 to 99 that is
// free, marked in `unfinished` from the moment it exists. Returns its
// descriptor and sets `scratch` to its path, or returns -1 with errno set.
// The directory search never yields such a name.
int createScratchFile(int dir_fd, std::string_view path,
                      UnfinishedFile* unfinished, std::string* scratch);

}  // namespace core

#endif  // CORE_FILES_UNFINISHED_FILES_H_
