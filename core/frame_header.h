// The header text of the current frame and the AX.25 address-field parse,
// with the two frame checks every decoder shares: illegal call-sign
// characters and the 254-byte frame length limit.
//
// Header text form: per address, call sign without trailing blanks, "-",
// the SSID in decimal and one space: "TLM-0 PACSAT-11 ".
#ifndef CORE_FRAME_HEADER_H_
#define CORE_FRAME_HEADER_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace core {

class CaptureStream;
class Console;

// ORBTAB and ORBSIFT keep 30 characters of header text, the others 80.
inline constexpr size_t kShortHeaderCapacity = 30;
inline constexpr size_t kLongHeaderCapacity = 80;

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
  // For the address parse: copies 8 characters behind the text unchecked
  // (the buffer has room beyond the capacity for them) and keeps the first
  // `n` of them (n <= 8), cut at the capacity. Saves the branches of
  // append() on the hottest path of every walk.
  // The 8 characters come as the bytes of a word, first character in the
  // lowest byte.
  void appendBlock(uint64_t chars, size_t n) {
    std::memcpy(text_ + length_, &chars, 8);
    length_ = length_ + n < capacity_ ? length_ + n : capacity_;
  }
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
  char text_[kLongHeaderCapacity + 8];
};

// The damage found in the current input file. 32-bit, so that a large
// capture's counts are logged whole instead of wrapping at 32767.
struct FileErrorCounts {
  uint32_t corrupt_data = 0;
  uint32_t frame_length = 0;
  uint32_t call_sign = 0;
};

// Screen rows of the damage reports, shared by all programs.
inline constexpr int kFrameLengthRow = 22;
inline constexpr int kCorruptDataRow = 23;
inline constexpr int kCallSignRow = 24;

// Counts the damaged frames of the input file and reports each one on its
// screen row at column 1 ("File: NAME - ... Error Logged").
class DamageReporter {
 public:
  explicit DamageReporter(Console& console) : console_(console) {}

  // Takes up an input file: its bare name for the reports, counts to 0.
  void startFile(std::string_view name);
  const std::string& fileName() const { return file_name_; }
  FileErrorCounts& counts() { return counts_; }
  const FileErrorCounts& counts() const { return counts_; }

  // Count one and show the report.
  void frameLengthOverflow();
  void callSignError();
  // The TLM decoder keeps a count of its own; its value is copied into
  // the counts, and the report is shown.
  void corruptData(uint32_t total);

  Console& console() { return console_; }

 private:
  Console& console_;
  std::string file_name_;
  FileErrorCounts counts_;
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
std::string satelliteNameFrom(const FrameHeader& header, size_t start);

}  // namespace core

#endif  // CORE_FRAME_HEADER_H_
