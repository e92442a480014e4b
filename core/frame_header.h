// The header text of the current frame and the AX.25 address-field parse,
// with the two frame checks every decoder shares: illegal call-sign
// characters and the 254-byte frame length limit.
//
// Header text form: per address, call sign without trailing blanks, "-",
// the SSID in decimal and one space: "TLM-0 PACSAT-11 ".
#ifndef CORE_FRAME_HEADER_H_
#define CORE_FRAME_HEADER_H_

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

// "-0 " to "-15 ", each in the bytes of a word.
inline constexpr std::array<uint32_t, 16> kSsidTexts = [] {
  std::array<uint32_t, 16> texts{};
  for (uint32_t ssid = 0; ssid < 16; ++ssid) {
    texts[ssid] = ssid < 10
                      ? '-' | ('0' + ssid) << 8 | ' ' << 16
                      : '-' | '1' << 8 | ('0' + ssid - 10) << 16 | ' ' << 24;
  }
  return texts;
}();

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
  // For the address parse: one address given as its six call-sign
  // characters in the bytes of a word (the first in the lowest byte), of
  // which the first `kept` are appended (kept <= room(): up to the last one
  // that is not a blank); then the trailing blanks of the text go, and
  // "-", the SSID and a blank follow, cut at the capacity.
  void appendAddress(uint64_t chars, size_t kept, unsigned ssid) {
    std::memcpy(text_ + length_, &chars, 8);
    length_ += kept;
    // The last character kept is no blank; without one, blanks of earlier
    // text may end it.
    if (kept == 0) removeTrailingSpaces();
    const uint32_t ssid_text = kSsidTexts[ssid];
    std::memcpy(text_ + length_, &ssid_text, 4);
    const size_t with_ssid = length_ + (ssid < 10 ? 3 : 4);
    length_ = with_ssid < capacity_ ? with_ssid : capacity_;
  }
  // Characters the text can still take.
  size_t room() const { return capacity_ - length_; }
  void removeTrailingSpaces() {
    while (length_ > 0 && text_[length_ - 1] == ' ') --length_;
  }
  std::string_view text() const { return std::string_view(text_, length_); }
  bool empty() const { return length_ == 0; }
  bool startsWith(std::string_view prefix) const {
    return text().substr(0, prefix.size()) == prefix;
  }
  size_t capacity() const { return capacity_; }

 private:
  size_t capacity_;
  size_t length_ = 0;
  // Room for word-wide stores behind the capacity.
  char text_[kLongHeaderCapacity + 8];
};

// Parses the address field at the cursor into the stream's header text
// (which is appended to). Leaves the cursor on the control byte, or, after
// a report, behind the frame's closing FEND with the header text empty.
void parseAddressField(CaptureStream& stream, DamageReporter& reporter);

// Used by parseAddressField only: skip the frame, count, report on row 24.
void reportCallSignError(CaptureStream& stream, DamageReporter& reporter);

// Skip the frame, count, report on row 22. Every decoder calls this when
// its frame length test fails, and then abandons the frame.
void reportFrameLengthOverflow(CaptureStream& stream, DamageReporter& reporter);

// The satellite name rule: from character `start` (1-based) of the header
// text up to the next "-", the first character taken unconditionally, at
// most 6 characters. Start 7 for TLM and WOD, 9 for WODCH, 10 for STATUS.
// The view is into the header text.
std::string_view satelliteNameIn(const FrameHeader& header, size_t start);
std::string satelliteNameFrom(const FrameHeader& header, size_t start);
// Sets `name` to the satellite name; no allocation when it is the name it
// held already, as for nearly every frame of a capture.
void keepSatelliteName(const FrameHeader& header, size_t start,
                       std::string* name);

}  // namespace core

#endif  // CORE_FRAME_HEADER_H_
