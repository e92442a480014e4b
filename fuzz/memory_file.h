// A file in memory for the fuzz targets, opened by its /proc/self/fd path
// as any file would be, and the check that ends a run when a property
// breaks.
#ifndef FUZZ_MEMORY_FILE_H_
#define FUZZ_MEMORY_FILE_H_

#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

inline void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

class MemoryFile {
 public:
  explicit MemoryFile(const char* name) {
    fd_ = memfd_create(name, MFD_CLOEXEC);
    check(fd_ >= 0, "memfd_create");
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  void fill(std::string_view filler, const uint8_t* data, size_t size) {
    check(ftruncate(fd_, 0) == 0, "ftruncate");
    writeAt(0, filler.data(), filler.size());
    writeAt(filler.size(), data, size);
  }
  std::string contents() const {
    std::string bytes;
    char block[4096];
    ssize_t n;
    for (off_t at = 0; (n = pread(fd_, block, sizeof block, at)) > 0; at += n) {
      bytes.append(block, static_cast<size_t>(n));
    }
    return bytes;
  }
  const std::string& path() const { return path_; }

 private:
  void writeAt(size_t offset, const void* bytes, size_t size) {
    const char* from = static_cast<const char*>(bytes);
    while (size > 0) {
      ssize_t n = pwrite(fd_, from, size, static_cast<off_t>(offset));
      check(n > 0, "pwrite");
      from += n;
      offset += static_cast<size_t>(n);
      size -= static_cast<size_t>(n);
    }
  }
  int fd_ = -1;
  std::string path_;
};

}  // namespace fuzz

#endif  // FUZZ_MEMORY_FILE_H_
