/*
 * Writes one pass at a time to a file that is created exclusively, and gives it its final name
 * only once it is complete. beginPass opens the file and sets pass.path, addFrame appends to it,
 * and endPass syncs, closes and renames it, then updates pass.path. written_ is the offset just
 * after the last whole frame, which is where a failed write is cut back to.
 */
#include "recorder/capture_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "core/files/dos_files.h"
#include "recorder/clock.h"
#include "recorder/kiss_deframer.h"

namespace recorder {
namespace {

// A day of minutes: more clashes than that are not a clash but a fault.
constexpr int kMinutesTried = 24 * 60;

// The minute `minute` minutes after that of `first`.
std::time_t minuteAfter(std::time_t first, int minute) {
  return first + std::time_t{minute} * 60;
}

// write may take fewer bytes than asked or be interrupted by a signal, so the loop goes on with
// the rest. On false, errno still holds the cause for the caller.
bool writeAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t done = ::write(fd, data, size);
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += done;
    size -= static_cast<size_t>(done);
  }
  return true;
}

}  // namespace

// The name carries no year, so the same minute of another year gives the same name; beginPass then
// moves on to a later minute.
std::string minuteName(std::time_t utc) { return utcText(utc, "%m%d%H%M"); }

CaptureFile::CaptureFile(std::string directory)
    : directory_(std::move(directory)) {}

// A pass that was never ended keeps its .KSP name; only the descriptor is released.
CaptureFile::~CaptureFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::string CaptureFile::pathOf(const std::string& name) const {
  return directory_ == "." ? name : directory_ + "/" + name;
}

core::Status CaptureFile::beginPass(Pass& pass) {
  written_ = 0;
  frames_ = 0;
  // Stays EEXIST when the index shows every minute as taken, so the status after the loop still
  // has a cause.
  int error = EEXIST;
  for (int minute = 0; minute < kMinutesTried; ++minute) {
    const std::string stem = minuteName(minuteAfter(pass.first_utc, minute));
    const core::DirectoryIndex index(directory_ == "." ? "" : directory_);
    if (index.contains(stem + ".KSP") || index.contains(stem + ".KSS")) {
      continue;
    }
    name_ = stem + ".KSP";
    // O_EXCL covers a file that appears after the index was read: open then fails with EEXIST and
    // the next minute is tried. Any other error ends the search.
    fd_ = ::open(pathOf(name_).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                 0666);
    if (fd_ >= 0) {
      minute_ = minute;
      pass.path = pathOf(name_);
      return {};
    }
    error = errno;
    if (error != EEXIST) break;
  }
  return core::Status::IoError(error,
                               pathOf(minuteName(pass.first_utc)) + ".KSP");
}

core::Status CaptureFile::addFrame(std::span<const uint8_t> frame,
                                   int64_t /*now_ms*/) {
  // Room for the largest frame and a delimiter at each end; a frame may not be longer than
  // kMaxFrameBytes.
  std::array<uint8_t, kMaxFrameBytes + 2> bytes;
  bytes[0] = 0xC0;
  std::memcpy(bytes.data() + 1, frame.data(), frame.size());
  bytes[frame.size() + 1] = 0xC0;
  if (!writeAll(fd_, bytes.data(), frame.size() + 2)) {
    // errno is saved first because the calls below may change it. Truncating does not move the
    // file offset, so the seek is needed too; without it the next frame would leave a gap of
    // zeros.
    const int error = errno;
    // Only whole frames stay: a partly written one is taken back.
    if (::ftruncate(fd_, static_cast<off_t>(written_)) == 0) {
      ::lseek(fd_, static_cast<off_t>(written_), SEEK_SET);
    }
    return core::Status::IoError(error, pathOf(name_));
  }
  // Advanced only after a full write: a frame of 10 bytes adds 12.
  written_ += frame.size() + 2;
  ++frames_;
  return {};
}

core::Status CaptureFile::endPass(Pass& pass) {
  core::Status status;
  const std::string open_path = pathOf(name_);
  // The data is synced before the file gets its .KSS name. close runs even if the sync failed, and
  // the first error is the one reported.
  if (::fsync(fd_) != 0) status = core::Status::IoError(errno, open_path);
  if (::close(fd_) != 0 && status.ok()) {
    status = core::Status::IoError(errno, open_path);
  }
  // Keeps the destructor from closing the descriptor a second time. On an error the file stays
  // under its .KSP name.
  fd_ = -1;
  if (!status.ok()) return status;

  const std::time_t first = pass.first_utc;
  // The .KSS takes the .KSP's minute, or the next free one after it.
  int error = EEXIST;
  // Starts at the minute the .KSP got: if the first frame came at 11:40 but the file was named for
  // 11:41, the search begins at 11:41.
  for (int minute = minute_; minute < minute_ + kMinutesTried; ++minute) {
    const std::string target = minuteName(minuteAfter(first, minute)) + ".KSS";
    const core::DirectoryIndex index(directory_ == "." ? "" : directory_);
    if (index.contains(target)) continue;
    // link fails with EEXIST if the target exists, where rename would replace it. The old name
    // goes only after the new one is there, so the data always has a name.
    if (::link(open_path.c_str(), pathOf(target).c_str()) != 0) {
      error = errno;
      if (error == EEXIST) continue;
      return core::Status::IoError(error, pathOf(target));
    }
    if (::unlink(open_path.c_str()) != 0) {
      return core::Status::IoError(errno, open_path);
    }
    pass.path = pathOf(target);
    // A directory that cannot be opened does not fail the pass; a sync that fails does, though the
    // file already has its new name by then.
    const int dir =
        ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      // The new name survives a power cut too.
      const int synced = ::fsync(dir);
      // Saved before close, which may change errno.
      const int sync_error = errno;
      ::close(dir);
      if (synced != 0) return core::Status::IoError(sync_error, directory_);
    }
    return {};
  }
  return core::Status::IoError(
      error, pathOf(minuteName(minuteAfter(first, minute_))) + ".KSS");
}

}  // namespace recorder
