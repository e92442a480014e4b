#include "sift/wod_filing.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "core/capture/capture_stream.h"
#include "core/console/console.h"
#include "core/files/dos_files.h"
#include "core/files/fd_io.h"
#include "core/files/unfinished_files.h"

namespace sift {
namespace {

constexpr char kWodDirectory[] = "WOD";
constexpr const char* kTreeSatellites[WodSummaries::kSatellites] = {
    "PACSAT", "LUSAT", "WEBER"};

using core::ScopedFd;

// A name that stays one entry of WOD: a call sign may hold "/" or be ".."
// and must then not lead out of the tree.
bool isPlainDirectoryName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find('/') == std::string_view::npos;
}

int openRealDirectory(int parent_fd, const std::string& name) {
  return ::openat(parent_fd, name.c_str(),
                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The directory WOD/<satellite> and its path. NotFound when WOD holds no
// directory of that name; any other failure is the I/O error of creating
// `shown_path` there.
core::Status openSatelliteDirectory(std::string_view satellite,
                                    std::string_view shown_path, ScopedFd* dir,
                                    std::string* path) {
  if (!isPlainDirectoryName(satellite)) return core::Status::NotFound();
  ScopedFd wod;
  wod.reset(openRealDirectory(AT_FDCWD, core::resolveCaseBlind(kWodDirectory)));
  if (wod.get() < 0) return core::Status::IoError(errno, shown_path);
  *path = core::resolveCaseBlind(std::string(kWodDirectory) + "/" +
                                 std::string(satellite));
  dir->reset(openRealDirectory(wod.get(), std::string(core::namePart(*path))));
  if (dir->get() >= 0) return core::Status::Ok();
  if (errno == ENOENT) return core::Status::NotFound();
  return core::Status::IoError(errno, shown_path);
}

// A file that takes the place of `name` in a directory once committed. It
// is written under a hidden scratch name, which the directory search never
// yields; an uncommitted one is removed, also by a signal that ends the
// program.
class ReplacementFile {
 public:
  ReplacementFile(int dir_fd, std::string shown_path, std::string name)
      : dir_fd_(dir_fd),
        shown_path_(std::move(shown_path)),
        name_(std::move(name)) {}
  ~ReplacementFile() { unfinished_.remove(); }
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  core::Status create() {
    const int fd =
        core::createScratchFile(dir_fd_, name_, &unfinished_, &scratch_);
    if (fd < 0) return error(errno);
    fd_.reset(fd);
    return core::Status::Ok();
  }

  int descriptor() const { return fd_.get(); }

  // All of `size` bytes or an I/O error: a full disk is never a short copy.
  core::Status write(const void* data, size_t size) {
    if (!core::writeAll(fd_.get(), data, size)) return error(errno);
    return core::Status::Ok();
  }

  core::Status commit() {
    if (!fd_.close()) return error(errno);
    if (::renameat(dir_fd_, scratch_.c_str(), dir_fd_, name_.c_str()) != 0) {
      return error(errno);
    }
    unfinished_.release();
    return core::Status::Ok();
  }

 private:
  core::Status error(int error_number) const {
    return core::Status::IoError(error_number, shown_path_);
  }

  int dir_fd_;
  std::string shown_path_;
  std::string name_;
  std::string scratch_;
  core::UnfinishedFile unfinished_;
  ScopedFd fd_;
};

// Moves the bytes of `in` from *offset up to `size` on to `out` inside the
// kernel, a call of `move(in, out, offset, most)` at a time, each taking up
// where the last one stopped (`in`'s own offset is not used). False when a
// call fails: *offset then stands where it stopped.
template <class Move>
bool copyInKernel(int in, int out, off_t* offset, uint64_t size, Move move) {
  constexpr uint64_t kMost = uint64_t{1} << 30;
  while (static_cast<uint64_t>(*offset) < size) {
    const uint64_t left = size - static_cast<uint64_t>(*offset);
    const ssize_t n =
        move(in, out, offset, static_cast<size_t>(std::min(left, kMost)));
    if (n > 0) continue;
    if (n == 0) return true;  // the file is shorter now
    if (errno != EINTR) return false;
  }
  return true;
}

// The capture as far as it reached when it was opened into the copy:
// inside the kernel by copy_file_range, else by sendfile, else in blocks
// through the capture buffer (the stream stands at its first byte, after
// rewind). When one way fails the next takes up the rest, so that a failure
// that is real is met again by the block copy and reported as it reports
// it: a read error as the capture's, a write error as the copy's.
core::Status copyCapture(core::CaptureStream& stream, ReplacementFile& copy) {
  const int in = stream.descriptor();
  off_t copied = 0;
  // A file of no known size is copied in blocks, to its end.
  if (in >= 0 && stream.size() > 0) {
    const int out = copy.descriptor();
    if (copyInKernel(in, out, &copied, stream.size(),
                     [](int from, int to, off_t* at, size_t n) {
                       return ::copy_file_range(from, at, to, nullptr, n, 0);
                     }) ||
        copyInKernel(in, out, &copied, stream.size(),
                     [](int from, int to, off_t* at, size_t n) {
                       return ::sendfile(to, from, at, n);
                     })) {
      return core::Status::Ok();
    }
  }
  // The bytes the kernel copied already are passed over.
  uint64_t skip = static_cast<uint64_t>(copied);
  while (stream.refill()) {
    const size_t passed =
        static_cast<size_t>(std::min<uint64_t>(skip, stream.blockSize()));
    skip -= passed;
    core::Status status =
        copy.write(stream.blockData() + passed, stream.blockSize() - passed);
    if (!status.ok()) return status;
  }
  // A read error ends the blocks like the end of the file would.
  return stream.status();
}

std::string treePath(std::string_view satellite, std::string_view name) {
  return std::string(kWodDirectory) + "/" + std::string(satellite) + "/" +
         std::string(name);
}

bool equalsCaseBlind(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

// A copy of that name would take a summary file's place.
bool isSummaryFileName(std::string_view name) {
  for (const char* satellite : kTreeSatellites) {
    if (equalsCaseBlind(name, std::string(satellite) + ".SUM")) return true;
  }
  return false;
}

// The spelling an earlier file of `name` has in the directory, letter case
// aside, so that it is the one replaced; else `name` itself.
std::string entryName(const core::DirectoryIndex& names,
                      std::string_view name) {
  return names.spelling(name);
}

}  // namespace

const char* WodSummaries::satellite(int index) {
  return kTreeSatellites[index];
}

bool WodSummaries::add(std::string_view satellite, std::string line) {
  for (int i = 0; i < kSatellites; ++i) {
    if (satellite == kTreeSatellites[i]) {
      lines_[i].push_back(std::move(line));
      return true;
    }
  }
  return false;
}

std::string summaryLine(std::string_view capture_name,
                        const wod::WodChannelList& list) {
  std::string line(capture_name);
  line += "     ";
  for (int k = 0; k < list.count; ++k) {
    line += wod::channelIdText(list.ids[k]);
    line += "  ";
  }
  return line;
}

std::string summaryText(const std::vector<std::string>& lines) {
  std::string text = std::string(kSummaryHeader) + "\r\n";
  for (const std::string& line : lines) text += line + "\r\n";
  text += "\r\nEnd of Data\r\n";
  return text;
}

void makeWodTree(core::Console& console) {
  if (core::makeDirectory(kWodDirectory)) {
    console.writeLine("Creating WOD Subdirectory");
  }
  ScopedFd wod;
  wod.reset(openRealDirectory(AT_FDCWD, core::resolveCaseBlind(kWodDirectory)));
  if (wod.get() < 0) return;
  for (const char* satellite : kTreeSatellites) {
    if (core::existsCaseBlind(std::string(kWodDirectory) + "/" + satellite)) {
      continue;
    }
    if (::mkdirat(wod.get(), satellite, 0777) == 0) {
      console.writeLine(std::string("Creating \\WOD\\") + satellite +
                        " Subdirectory");
    }
  }
}

core::DirectoryIndex& WodTree::names(const std::string& directory) {
  auto found = indexes_.find(directory);
  if (found == indexes_.end()) {
    found = indexes_.emplace(directory, core::DirectoryIndex(directory)).first;
  }
  return found->second;
}

core::Status fileCapture(core::CaptureStream& stream,
                         std::string_view capture_name,
                         std::string_view satellite,
                         const wod::WodChannelList& list, WodTree& tree,
                         WodSummaries& summaries, Filing* filing) {
  *filing = Filing::kSummaryName;
  if (isSummaryFileName(capture_name)) return core::Status::Ok();
  const std::string shown = treePath(satellite, capture_name);
  ScopedFd dir;
  std::string path;
  core::Status status = openSatelliteDirectory(satellite, shown, &dir, &path);
  *filing = Filing::kNoDirectory;
  if (status.isNotFound()) return core::Status::Ok();
  if (!status.ok()) return status;
  status = stream.rewind();
  if (!status.ok()) return status;

  core::DirectoryIndex& names = tree.names(path);
  const std::string entry = entryName(names, capture_name);
  ReplacementFile copy(dir.get(), shown, entry);
  status = copy.create();
  if (!status.ok()) return status;
  status = copyCapture(stream, copy);
  if (!status.ok()) return status;
  status = copy.commit();
  if (!status.ok()) return status;
  names.add(entry);

  *filing = Filing::kFiled;
  summaries.add(satellite, summaryLine(capture_name, list));
  return core::Status::Ok();
}

core::Status writeSummaries(const WodSummaries& summaries, WodTree& tree) {
  for (int i = 0; i < WodSummaries::kSatellites; ++i) {
    if (summaries.lines(i).empty()) continue;
    const std::string satellite = WodSummaries::satellite(i);
    const std::string name = satellite + ".SUM";
    const std::string shown = treePath(satellite, name);
    ScopedFd dir;
    std::string path;
    core::Status status = openSatelliteDirectory(satellite, shown, &dir, &path);
    // Its captures went there: the directory has gone since.
    if (status.isNotFound()) return core::Status::IoError(ENOENT, shown);
    if (!status.ok()) return status;
    core::DirectoryIndex& names = tree.names(path);
    const std::string entry = entryName(names, name);
    ReplacementFile file(dir.get(), shown, entry);
    status = file.create();
    if (!status.ok()) return status;
    const std::string text = summaryText(summaries.lines(i));
    status = file.write(text.data(), text.size());
    if (!status.ok()) return status;
    status = file.commit();
    if (!status.ok()) return status;
    names.add(entry);
  }
  return core::Status::Ok();
}

}  // namespace sift
