// The header text of the current frame and the AX.25 address-field parse,
// with the two frame checks every decoder shares: illegal call-sign
// characters and the 254-byte frame length limit.
//
// Header text form: per address, call sign without trailing blanks, "-",
// the SSID in decimal and one space: "TLM-0 PACSAT-11 ".
#ifndef CORE_CAPTURE_FRAME_HEADER_H_
#define CORE_CAPTURE_FRAME_HEADER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace core {

class CaptureStream;
class DamageReporter;

// ORBTAB and ORBSIFT keep 30 characters of header text, the others 80.
inline constexpr size_t kShortHeaderCapacity = 30;
inline constexpr size_t kLongHeaderCapacity = 80;

// "-0 " to "-15 ", each in the low bytes of a word and its length above.
inline constexpr std::array<uint64_t, 16> kSsidTexts = [] {
  std::array<uint64_t, 16> texts{};
  for (uint64_t ssid = 0; ssid < 16; ++ssid) {
    texts[ssid] = ssid < 10
                      ? '-' | ('0' + ssid) << 8 | ' ' << 16 | uint64_t{3} << 32
                      : '-' | '1' << 8 | ('0' + ssid - 10) << 16 | ' ' << 24 |
                            uint64_t{4} << 32;
  }
  return texts;
}();

// The header text a field of two addresses gave when it passed every check,
// for a frame that began with an empty header text: the text is a function
// of the field's 14 bytes (and of the capacity, one per stream).
struct AddressMemo {
  uint64_t head = 0;   // bytes 0 to 7 of the field
  uint64_t tail = 0;   // bytes 6 to 13
  size_t length = 0;   // of the text; 0 for an empty entry
  char text[40] = {};  // two addresses make 20 characters at most
};

class FrameHeader {
 public:
  explicit FrameHeader(size_t capacity) : capacity_(capacity) {}

  void clear() { length_ = 0; }
  // Text beyond the capacity is cut off.
  void append(char c) {
    if (length_ < capacity_) text_[length_++] = c;
  }
  void append(std::string_view text) {
    for (char c : text) append(c);
  }
  std::string_view text() const { return std::string_view(text_, length_); }
  bool empty() const { return length_ == 0; }
  // The frame kind tests: whether the text begins with the 3 to 8
  // characters of `word` (the first in the lowest byte).
  bool startsWithWord(uint64_t word, size_t n) const {
    uint64_t head;
    std::memcpy(&head, text_, 8);
    return length_ >= n &&
           ((head ^ word) & (~uint64_t{0} >> (64 - 8 * n))) == 0;
  }
  size_t capacity() const { return capacity_; }
  void takeMemo(const AddressMemo& memo) {
    std::memcpy(text_, memo.text, sizeof memo.text);
    length_ = memo.length;
  }

 private:
  friend void parseAddressFieldFully(CaptureStream& stream,
                                     DamageReporter& reporter,
                                     AddressMemo* memo);
  size_t capacity_;
  size_t length_ = 0;
  // Room for word-wide stores behind the capacity, which the address parse
  // makes.
  char text_[kLongHeaderCapacity + 8] = {};
};

// The address parse (parseAddressField) of a field not found among the
// memos; a field of two addresses that passes is kept in `memo`, if any.
void parseAddressFieldFully(CaptureStream& stream, DamageReporter& reporter,
                            AddressMemo* memo);

// Used by parseAddressField only: skip the frame, count, report on row 24.
void reportCallSignError(CaptureStream& stream, DamageReporter& reporter);

// Skip the frame, count, report on row 22. Every decoder calls this when
// its frame length test fails, and then abandons the frame.
void reportFrameLengthOverflow(CaptureStream& stream, DamageReporter& reporter);

// The satellite name rule: from character `start` (1-based) of the header
// text up to the next "-", the first character taken unconditionally, at
// most 6 characters. Start 7 for TLM and WOD, 9 for WODCH, 10 for STATUS.
// The view is into the header text.
inline std::string_view satelliteNameIn(const FrameHeader& header,
                                        size_t start) {
  const std::string_view text = header.text();
  if (start > text.size()) return std::string_view();
  // Up to six characters from `start` as the bytes of a word (the header
  // has room behind its text); the first "-" after the first one ends them.
  const size_t from = start - 1;
  uint64_t word;
  std::memcpy(&word, text.data() + from, 8);
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  const uint64_t x = word ^ 0x2D2D2D2D2D2D2D2Dull;  // "-" bytes are 0
  const uint64_t dash =
      ~(((x & kLow7) + kLow7) | x | kLow7) & 0x0000808080808000ull;
  const size_t length =
      dash != 0 ? static_cast<size_t>(__builtin_ctzll(dash)) / 8 : 6;
  return text.substr(from, length);
}
std::string satelliteNameFrom(const FrameHeader& header, size_t start);
// Sets `name` to the satellite name; no allocation when it is the name it
// held already, as for nearly every frame of a capture.
inline void keepSatelliteName(const FrameHeader& header, size_t start,
                              std::string* name) {
  const std::string_view found = satelliteNameIn(header, start);
  // Six characters at most: one word of each (a string keeps room for 15,
  // the header text for its capacity and 8 more).
  if (found.size() == name->size()) {
    if (found.empty()) return;
    uint64_t a;
    uint64_t b;
    std::memcpy(&a, found.data(), 8);
    std::memcpy(&b, name->data(), 8);
    if (((a ^ b) & ~(~uint64_t{0} << (8 * found.size()))) == 0) return;
  }
  name->assign(found);
}

}  // namespace core

#endif  // CORE_CAPTURE_FRAME_HEADER_H_
