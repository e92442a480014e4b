/*
 * Turns each 64 bytes into a 64-bit mask whose set bits mark the FENDs, the first byte at bit 0.
 * The work is done by plain 64-bit arithmetic or, on x86, by SSE2 or AVX2 compares. A caller can
 * name the scan or leave the choice to the processor's features. `words` counts masks, so 64 times
 * as many bytes are read.
 */
#include "core/capture/fend_index.h"

#include <cstring>

#include "core/capture/kiss.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define CORE_FEND_INDEX_X86 1
#endif

namespace core {
namespace {

// Eight bytes at a time: the high bit of each byte that equals FEND,
// exactly (no borrow runs from one byte into the next), gathered into the
// low 8 bits.
void indexPortable(const uint8_t* bytes, size_t words, uint64_t* bits) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  constexpr uint64_t kFends = 0x0101010101010101ull * kFend;
  for (size_t w = 0; w < words; ++w, bytes += 64) {
    uint64_t mask = 0;
    for (size_t part = 0; part < 8; ++part) {
      uint64_t x;
      std::memcpy(&x, bytes + 8 * part, 8);
      x ^= kFends;  // FEND bytes are now 0
      // A FEND byte, now 0, gives 0x7F, whose complement is 0x80. A byte of 0x01 carries into its
      // own high bit and gives 0; 0x80 is ruled out by the `| x`.
      const uint64_t zero = ~(((x & kLow7) + kLow7) | x | kLow7);
      // The multiplication moves the flag at bit 8k to bit 56 + k: FENDs at bytes 0 and 3 give 9.
      const uint64_t eight = ((zero >> 7) * 0x0102040810204080ull) >> 56;
      mask |= eight << (8 * part);
    }
    bits[w] = mask;
  }
}

#ifdef CORE_FEND_INDEX_X86
void indexSse2(const uint8_t* bytes, size_t words, uint64_t* bits) {
  const __m128i fend = _mm_set1_epi8(static_cast<char>(kFend));
  for (size_t w = 0; w < words; ++w, bytes += 64) {
    uint64_t mask = 0;
    for (size_t part = 0; part < 4; ++part) {
      // An aligned load: `bytes` must lie on a 16-byte boundary, and on a 32-byte one for the AVX2
      // scan.
      const __m128i x =
          _mm_load_si128(reinterpret_cast<const __m128i*>(bytes + 16 * part));
      mask |= static_cast<uint64_t>(static_cast<uint32_t>(
                  _mm_movemask_epi8(_mm_cmpeq_epi8(x, fend))))
              << (16 * part);
    }
    bits[w] = mask;
  }
}

// The attribute enables AVX2 for this function alone, so it may run only where the processor has
// it.
__attribute__((target("avx2"))) void indexAvx2(const uint8_t* bytes,
                                               size_t words, uint64_t* bits) {
  const __m256i fend = _mm256_set1_epi8(static_cast<char>(kFend));
  for (size_t w = 0; w < words; ++w, bytes += 64) {
    const __m256i low =
        _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes));
    const __m256i high =
        _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes + 32));
    // Unsigned before widening: a FEND at byte 31 makes the int negative, and sign extension would
    // set the upper 32 bits.
    const uint32_t low_mask = static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(low, fend)));
    const uint32_t high_mask = static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(high, fend)));
    bits[w] = static_cast<uint64_t>(high_mask) << 32 | low_mask;
  }
}
#endif

FendScan fastestScan() {
#ifdef CORE_FEND_INDEX_X86
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return FendScan::kAvx2;
  return FendScan::kSse2;
#else
  return FendScan::kPortable;
#endif
}

}  // namespace

bool fendScanAvailable(FendScan scan) {
  if (scan == FendScan::kAvx2) return fastestScan() == FendScan::kAvx2;
#ifndef CORE_FEND_INDEX_X86
  if (scan == FendScan::kSse2) return false;
#endif
  return true;
}

// Does not check the processor; ask fendScanAvailable before naming a scan.
void indexFends(FendScan scan, const uint8_t* bytes, size_t words,
                uint64_t* bits) {
  switch (scan) {
#ifdef CORE_FEND_INDEX_X86
    case FendScan::kAvx2:
      indexAvx2(bytes, words, bits);
      return;
    case FendScan::kSse2:
      indexSse2(bytes, words, bits);
      return;
#endif
    default:
      indexPortable(bytes, words, bits);
      return;
  }
}

void indexFends(const uint8_t* bytes, size_t words, uint64_t* bits) {
  // Detected on the first call only, then reused.
  static const FendScan scan = fastestScan();
  indexFends(scan, bytes, words, bits);
}

}  // namespace core
