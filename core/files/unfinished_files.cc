/*
 * Keeps marks of files still being made in a small static table that a signal handler can walk
 * without allocating or locking. mark() records the file in the object and, when a slot is free,
 * in the table; release() clears both. Removal checks device and inode first, whether it starts
 * from the object or the table. Creating and marking belong inside one FatalSignalsHeld, as in
 * createScratchFile, or a signal between them would leave the file behind.
 */
#include "core/files/unfinished_files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace core {
namespace {

// Written by the program, read by a handler that may interrupt it at any
// point: a slot's name is complete before `used` says so.
struct Slot {
  volatile sig_atomic_t used = 0;
  int dir_fd = AT_FDCWD;
  dev_t device = 0;
  ino_t inode = 0;
  char name[PATH_MAX] = {};
};
constexpr int kSlots = 2;
Slot g_slots[kSlots];

// Linux unlinks by name only: the name is looked at just before, so that
// it goes only while it names the file that was made. Async-signal-safe.
void removeIfSame(int dir_fd, const char* name, dev_t device, ino_t inode) {
  struct stat now;
  if (::fstatat(dir_fd, name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
      now.st_dev == device && now.st_ino == inode) {
    ::unlinkat(dir_fd, name, 0);
  }
}

}  // namespace

FatalSignalsHeld::FatalSignalsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (int signal_number : process::kEndingSignals)
    sigaddset(&held, signal_number);
  // The mask found here is what the destructor puts back, so the end of a nested hold leaves the
  // signals blocked.
  sigprocmask(SIG_BLOCK, &held, &before_);
}

FatalSignalsHeld::~FatalSignalsHeld() {
  sigprocmask(SIG_SETMASK, &before_, nullptr);
}

void UnfinishedFile::mark(int dir_fd, std::string_view name, int fd) {
  release();
  struct stat st;
  if (name.empty() || name.size() >= PATH_MAX || ::fstat(fd, &st) != 0) return;
  // Set even when both slots are taken: remove() works from the object's own copy, and only
  // removeUnfinishedFiles() misses the file.
  known_ = true;
  dir_fd_ = dir_fd;
  name_ = std::string(name);
  device_ = st.st_dev;
  inode_ = st.st_ino;
  for (int i = 0; i < kSlots; ++i) {
    Slot& slot = g_slots[i];
    if (slot.used) continue;
    std::memcpy(slot.name, name.data(), name.size());
    slot.name[name.size()] = '\0';
    slot.dir_fd = dir_fd;
    slot.device = st.st_dev;
    slot.inode = st.st_ino;
    // Keeps the compiler from moving the slot's writes past `used`, or a handler could read half a
    // name.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot.used = 1;
    slot_ = i;
    return;
  }
}

void UnfinishedFile::release() {
  known_ = false;
  if (slot_ < 0) return;
  g_slots[slot_].used = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  slot_ = -1;
}

void UnfinishedFile::remove() {
  if (known_) removeIfSame(dir_fd_, name_.c_str(), device_, inode_);
  release();
}

void removeUnfinishedFiles() {
  for (const Slot& slot : g_slots) {
    if (slot.used)
      removeIfSame(slot.dir_fd, slot.name, slot.device, slot.inode);
  }
}

int createScratchFile(int dir_fd, std::string_view path,
                      UnfinishedFile* unfinished, std::string* scratch) {
  const size_t slash = path.rfind('/');
  const size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
  // For "out/A.TXT" and process 42 the stem is "out/.A.TXT.42.", and the first candidate
  // "out/.A.TXT.42.0".
  const std::string stem = std::string(path.substr(0, name_start)) + "." +
                           std::string(path.substr(name_start)) + "." +
                           std::to_string(::getpid()) + ".";
  for (int attempt = 0;; ++attempt) {
    std::string candidate = stem + std::to_string(attempt);
    FatalSignalsHeld held;
    int fd = ::openat(dir_fd, candidate.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      unfinished->mark(dir_fd, candidate, fd);
      *scratch = std::move(candidate);
      return fd;
    }
    if (errno != EEXIST || attempt == 99) return -1;
  }
}

}  // namespace core
