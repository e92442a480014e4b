#include "core/capture/frame_header.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/capture/capture_stream.h"
#include "core/capture/damage_reporter.h"

namespace core {

void reportCallSignError(CaptureStream& stream, DamageReporter& reporter) {
  stream.skipToFrameEnd();
  reporter.report(Damage::kCallSign);
}

void reportFrameLengthOverflow(CaptureStream& stream,
                               DamageReporter& reporter) {
  stream.skipToFrameEnd();
  reporter.report(Damage::kFrameLength);
}

void parseAddressFieldFully(CaptureStream& stream, DamageReporter& reporter,
                            AddressMemo* memo) {
  // Call-sign bytes are read as the bytes of a word.
  static_assert(std::endian::native == std::endian::little);
  stream.resetFrameLength();
  const FrameBytes bytes = stream.frameBytes();
  // The text is built in locals and stored once: its characters may alias
  // anything.
  FrameHeader& header = stream.header();
  char* const text = header.text_;
  const size_t capacity = header.capacity_;
  size_t length = header.length_;
  const uint8_t* p = bytes.at;
  if (memo != nullptr) {
    // Taken again only once the field has passed.
    memo->length = 0;
    std::memcpy(&memo->head, p, 8);
    std::memcpy(&memo->tail, p + 6, 8);
  }
  for (;;) {
    // A capture that ends inside the call sign leaves it untested.
    if (bytes.end - p < 7) {
      header.length_ = length;
      stream.moveTo(bytes.end);
      return;
    }
    // The six characters as one word, a byte each (SWAR), without a branch
    // per character. Only the characters that fit the header text are
    // tested, as they are the text; those of earlier addresses passed
    // already, and the "-", digits and blanks added since pass too.
    uint64_t word;
    std::memcpy(&word, p, 8);
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    const uint64_t chars = (word >> 1) & 0x00007F7F7F7F7F7Full;
    // Per byte, high bit set where the character lies from " " to "z"
    // (in the two bytes past the six too), and where it is a blank.
    const uint64_t good =
        (chars + 0x6060606060606060ull) & ~(chars + 0x0505050505050505ull);
    const uint64_t other = chars ^ 0x2020202020202020ull;
    const uint64_t blank = ~((other + 0x7F7F7F7F7F7F7F7Full) | other);
    const size_t room = capacity - length;
    // The high bits of the characters the text takes.
    const uint64_t fits = room >= 6 ? 0x0000808080808080ull
                                    : ((uint64_t{1} << (8 * room)) - 1) & kHigh;
    if (~good & fits) {
      header.length_ = length;
      stream.moveTo(p + 6);
      reportCallSignError(stream, reporter);
      return;
    }
    // The call sign up to its last character that is not a blank; without
    // one, blanks of earlier text may end it. Then "-", the SSID and a
    // blank, cut at the capacity.
    const uint64_t kept = ~blank & fits;
    std::memcpy(text + length, &chars, 8);
    if (kept != 0) {
      length += static_cast<size_t>(64 - __builtin_clzll(kept)) / 8;
    } else {
      while (length > 0 && text[length - 1] == ' ') --length;
    }
    const uint8_t ssid_byte = p[6];
    const uint64_t ssid = kSsidTexts[(ssid_byte >> 1) & 0x0F];
    std::memcpy(text + length, &ssid, 4);
    length = std::min<size_t>(length + (ssid >> 32), capacity);
    p += 7;
    if (p >= bytes.limit) {
      // Past the limit, or the capture ended behind the SSID byte.
      header.length_ = length;
      stream.moveTo(p);
      if (p < bytes.end) reportFrameLengthOverflow(stream, reporter);
      return;
    }
    if (ssid_byte & 1) {
      header.length_ = length;
      if (memo != nullptr && p == bytes.at + 14) {
        std::memcpy(memo->text, text, sizeof memo->text);
        memo->length = length;
      }
      stream.moveTo(p);
      return;
    }
  }
}

std::string satelliteNameFrom(const FrameHeader& header, size_t start) {
  return std::string(satelliteNameIn(header, start));
}

}  // namespace core
