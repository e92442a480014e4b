#include "core/frame_header.h"

#include <bit>
#include <cstring>

#include "core/capture_stream.h"
#include "core/damage_reporter.h"

namespace core {

// The address parse reads call-sign bytes as the bytes of a word.
static_assert(std::endian::native == std::endian::little);

void reportCallSignError(CaptureStream& stream, DamageReporter& reporter) {
  stream.skipToFrameEnd();
  reporter.report(Damage::kCallSign);
}

void reportFrameLengthOverflow(CaptureStream& stream,
                               DamageReporter& reporter) {
  stream.skipToFrameEnd();
  reporter.report(Damage::kFrameLength);
}

void parseAddressField(CaptureStream& stream, DamageReporter& reporter) {
  FrameHeader& header = stream.header();
  stream.resetFrameLength();
  const FrameBytes bytes = stream.frameBytes();
  for (const uint8_t* p = bytes.at;;) {
    // A capture that ends inside the call sign leaves it untested.
    if (bytes.end - p < 7) {
      stream.moveTo(bytes.end);
      return;
    }
    // The six characters as one word, a byte each (SWAR), without a branch
    // per character. Only the characters that fit the header text are
    // tested, as they are the text; those of earlier addresses passed
    // already, and the "-", digits and blanks added since pass too.
    uint64_t word;
    std::memcpy(&word, p, 8);
    constexpr uint64_t kSix = 0x0000FFFFFFFFFFFFull;
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    const uint64_t chars = (word >> 1) & kLow7 & kSix;
    // Per byte, high bit set where the character is below " " or above
    // "z", and where it is not a blank.
    const uint64_t bad =
        (~(chars + 0x6060606060606060ull) | (chars + 0x0505050505050505ull)) &
        kHigh;
    const uint64_t other = chars ^ 0x2020202020202020ull;
    const uint64_t nonblank = ((other + kLow7) | other) & kHigh;
    const size_t room = header.room();
    const uint64_t fits = room < 6 ? (uint64_t{1} << (8 * room)) - 1 : kSix;
    if (bad & fits) {
      stream.moveTo(p + 6);
      reportCallSignError(stream, reporter);
      return;
    }
    // The call sign without its trailing blanks.
    const uint64_t kept = nonblank & fits;
    const uint8_t ssid_byte = p[6];
    header.appendAddress(chars,
                         kept == 0 ? 0 : (63 - __builtin_clzll(kept)) / 8 + 1,
                         (ssid_byte >> 1) & 0x0F);
    p += 7;
    if (p >= bytes.limit) {
      // Past the limit, or the capture ended behind the SSID byte.
      stream.moveTo(p);
      if (p < bytes.end) reportFrameLengthOverflow(stream, reporter);
      return;
    }
    if (ssid_byte & 1) {
      stream.moveTo(p);
      return;
    }
  }
}

std::string_view satelliteNameIn(const FrameHeader& header, size_t start) {
  const std::string_view text = header.text();
  if (start > text.size()) return std::string_view();
  // The first character is taken whatever it is.
  const size_t from = start - 1;
  size_t end = from + 1;
  while (end < text.size() && end - from < 6 && text[end] != '-') ++end;
  return text.substr(from, end - from);
}

void keepSatelliteName(const FrameHeader& header, size_t start,
                       std::string* name) {
  const std::string_view found = satelliteNameIn(header, start);
  if (found != *name) name->assign(found);
}

std::string satelliteNameFrom(const FrameHeader& header, size_t start) {
  return std::string(satelliteNameIn(header, start));
}

}  // namespace core
