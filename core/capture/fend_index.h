// The FEND index of a block: one bit per byte, set where the byte is a
// FEND (0xC0), found in one vectorised pass over the block. The capture
// stream hops along it from frame to frame instead of searching the bytes
// for each frame's end.
#ifndef CORE_CAPTURE_FEND_INDEX_H_
#define CORE_CAPTURE_FEND_INDEX_H_

#include <cstddef>
#include <cstdint>

namespace core {

// The ways to build the index, fastest first; the stream takes the first
// one the processor has.
enum class FendScan { kAvx2, kSse2, kPortable };

bool fendScanAvailable(FendScan scan);

// Sets bits[w] for the 64 bytes at bytes + 64 * w, w < words: bit b set
// where byte 64 * w + b is a FEND. `bytes` is aligned to 64.
void indexFends(FendScan scan, const uint8_t* bytes, size_t words,
                uint64_t* bits);
void indexFends(const uint8_t* bytes, size_t words, uint64_t* bits);

// The first set bit at `from` or after it; the caller's index holds one
// there (the stream sets one past its bytes).
inline size_t nextFend(const uint64_t* bits, size_t from) {
  size_t word = from / 64;
  uint64_t rest = bits[word] & (~uint64_t{0} << (from % 64));
  while (rest == 0) rest = bits[++word];
  return word * 64 + static_cast<size_t>(__builtin_ctzll(rest));
}

}  // namespace core

#endif  // CORE_CAPTURE_FEND_INDEX_H_
