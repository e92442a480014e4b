// Where the bytes of a capture come from: a file, read with one read call
// per block, or bytes held in memory. The capture stream asks for a block at
// a time; neither source knows anything of frames.
#ifndef CORE_CAPTURE_BYTE_SOURCE_H_
#define CORE_CAPTURE_BYTE_SOURCE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/files/fd_io.h"
#include "core/files/status.h"

namespace core {

class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // Fills `into` with the next `size` bytes, fewer only at the end; returns
  // how many. A read error ends the bytes like their end: it returns what
  // was read before it and sets *error.
  virtual size_t read(uint8_t* into, size_t size, Status* error) = 0;
  // Back to the first byte.
  virtual Status rewind() = 0;
  virtual Status close() = 0;
  // How many bytes there are in all, 0 when that is not known.
  virtual uint64_t size() const { return 0; }
  // The open file, for copies made inside the kernel of its first size()
  // bytes; -1 when the bytes are not a file's.
  virtual int descriptor() const { return -1; }
};

// A regular file opened by name (resolved without regard to letter case),
// read only as far as it reached when it was opened: a capture that is
// still being written gives the same bytes to every walk, and never more.
class FileSource : public ByteSource {
 public:
  FileSource() = default;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  Status open(std::string_view name);
  size_t read(uint8_t* into, size_t size, Status* error) override;
  Status rewind() override;
  Status close() override;
  // The file's size when it was opened: all that is read of it. 0 also
  // for a file whose size the system does not know (those of /proc have
  // bytes but report none), which is read to its end.
  uint64_t size() const override { return unsized_ ? 0 : limit_; }
  int descriptor() const override { return fd_.get(); }

 private:
  ScopedFd fd_;
  std::string name_;
  // The first read of a file that reported no bytes when it was opened:
  // bytes while its size is still 0 make it unsized.
  size_t probe(uint8_t* into, size_t size, Status* error);
  uint64_t limit_ = 0;
  uint64_t position_ = 0;  // bytes read since open or rewind
  bool probed_ = false;
  bool unsized_ = false;
};

// Bytes in memory, for tests and fuzzing: the same blocks a file of these
// bytes would give.
// Bytes held elsewhere, which must outlive the source (a file mapped or
// read whole by its caller).
class ViewSource : public ByteSource {
 public:
  explicit ViewSource(std::string_view bytes) : bytes_(bytes) {}

  size_t read(uint8_t* into, size_t size, Status* error) override;
  Status rewind() override;
  Status close() override { return Status::Ok(); }
  uint64_t size() const override { return bytes_.size(); }

 private:
  std::string_view bytes_;
  size_t position_ = 0;
};

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}

  size_t read(uint8_t* into, size_t size, Status* error) override;
  Status rewind() override;
  Status close() override { return Status::Ok(); }
  uint64_t size() const override { return bytes_.size(); }

 private:
  std::string bytes_;
  size_t position_ = 0;
};

}  // namespace core

#endif  // CORE_CAPTURE_BYTE_SOURCE_H_
