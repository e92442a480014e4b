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

namespace {

bool legalCallSignChar(char c) { return c >= 0x20 && c <= 0x7A; }

// Appends "-", the SSID of `ssid_byte` and a blank after the call sign.
void appendSsid(FrameHeader& header, uint8_t ssid_byte) {
  const int ssid = (ssid_byte >> 1) & 0x0F;
  header.removeTrailingSpaces();
  if (ssid >= 10) {
    header.appendBlock('-' | '1' << 8 | ('0' + ssid - 10) << 16 | ' ' << 24, 4);
  } else {
    header.appendBlock('-' | ('0' + ssid) << 8 | ' ' << 16, 3);
  }
}

}  // namespace

void parseAddressField(CaptureStream& stream, DamageReporter& reporter) {
  FrameHeader& header = stream.header();
  stream.resetFrameLength();
  for (;;) {
    uint8_t ssid_byte;
    if (const uint8_t* p = stream.span(7)) {
      // The whole address lies in the block, and a byte after it: decode
      // the six characters as one word, a byte each (SWAR), without a
      // branch per character. Only the characters that fit the header text
      // are tested, as they are the text.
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
      ssid_byte = p[6];
      const size_t room = header.capacity() - header.text().size();
      const uint64_t kept = room < 6 ? (uint64_t{1} << (8 * room)) - 1 : kSix;
      stream.skip(6);
      if (bad & kept) {
        reportCallSignError(stream, reporter);
        return;
      }
      // The call sign without its trailing blanks; a blank one leaves the
      // blanks before it to appendSsid.
      const uint64_t kept_nonblank = nonblank & kept;
      header.appendBlock(chars,
                         kept_nonblank == 0
                             ? 0
                             : (63 - __builtin_clzll(kept_nonblank)) / 8 + 1);
    } else {
      // Characters of earlier addresses passed their test already, and the
      // "-", digits and blank added since pass it too: testing the new
      // ones is testing the whole text.
      const size_t tested = header.text().size();
      for (int i = 0; i < 6; ++i) {
        header.append(static_cast<char>(stream.current() >> 1));
        if (!stream.advance()) return;
      }
      for (char c : header.text().substr(tested)) {
        if (!legalCallSignChar(c)) {
          reportCallSignError(stream, reporter);
          return;
        }
      }
      ssid_byte = stream.current();
    }
    appendSsid(header, ssid_byte);
    if (!stream.advance()) return;
    if (stream.frameTooLong()) {
      reportFrameLengthOverflow(stream, reporter);
      return;
    }
    if (ssid_byte & 1) return;
  }
}

std::string satelliteNameFrom(const FrameHeader& header, size_t start) {
  const std::string_view text = header.text();
  if (start > text.size()) return std::string();
  // The first character is taken whatever it is.
  const size_t from = start - 1;
  size_t end = from + 1;
  while (end < text.size() && end - from < 6 && text[end] != '-') ++end;
  return std::string(text.substr(from, end - from));
}

}  // namespace core
