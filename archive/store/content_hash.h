// The identity of a file's content: its size and a 128-bit hash of its
// bytes. Not cryptographic: it tells apart the captures a station
// receives, fast enough that a file already imported costs little more
// than reading it (four independent multiply-mix lanes over 32-byte
// stripes, folded into two 64-bit words at the end).
#ifndef ARCHIVE_STORE_CONTENT_HASH_H_
#define ARCHIVE_STORE_CONTENT_HASH_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace archive {

struct ContentId {
  uint64_t size = 0;
  uint64_t hash[2] = {0, 0};
  bool operator==(const ContentId&) const = default;
  // 32 hexadecimal digits.
  std::string hashText() const;
};

// Hashes bytes given in pieces of any size; the result does not depend on
// how the bytes were cut.
class ContentHasher {
 public:
  ContentHasher();
  void add(const void* data, size_t size);
  ContentId finish() const;

 private:
  void stripes(const uint8_t* p, size_t count);
  uint64_t lane_[4];
  uint8_t pending_[32];
  size_t pending_size_ = 0;
  uint64_t total_ = 0;
};

ContentId contentIdOf(std::string_view bytes);

}  // namespace archive

#endif  // ARCHIVE_STORE_CONTENT_HASH_H_
