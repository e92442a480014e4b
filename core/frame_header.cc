#include "core/frame_header.h"

#include "core/capture_stream.h"
#include "core/console.h"

namespace core {

void DamageReporter::startFile(std::string_view name) {
  file_name_ = std::string(name);
  counts_ = FileErrorCounts();
}

void DamageReporter::frameLengthOverflow() {
  ++counts_.frame_length;
  console_.writeLineAt(kFrameLengthRow, "File: " + file_name_ +
                                            " - Frame Length Overflow Error Logged");
}

void DamageReporter::callSignError() {
  ++counts_.call_sign;
  console_.writeLineAt(kCallSignRow,
                       "File: " + file_name_ + " - Illegal Call Sign Error Logged");
}

void DamageReporter::corruptData(uint32_t total) {
  counts_.corrupt_data = total;
  console_.writeLineAt(kCorruptDataRow,
                       "File: " + file_name_ + "Corrupt Data Error Logged");
}

void reportCallSignError(CaptureStream& stream, DamageReporter& reporter) {
  stream.skipToFrameEnd();
  reporter.callSignError();
}

void reportFrameLengthOverflow(CaptureStream& stream,
                               DamageReporter& reporter) {
  stream.skipToFrameEnd();
  reporter.frameLengthOverflow();
}

namespace {

bool legalCallSignChar(char c) { return c >= 0x20 && c <= 0x7A; }

// Appends "-", the SSID of `ssid_byte` and a blank after the call sign.
void appendSsid(FrameHeader& header, uint8_t ssid_byte) {
  const int ssid = (ssid_byte >> 1) & 0x0F;
  header.removeTrailingSpaces();
  const char two_digits[8] = {'-', '1', static_cast<char>('0' + ssid % 10), ' '};
  const char one_digit[8] = {'-', static_cast<char>('0' + ssid), ' '};
  if (ssid >= 10) {
    header.appendBlock(two_digits, 4);
  } else {
    header.appendBlock(one_digit, 3);
  }
}

}  // namespace

void parseAddressField(CaptureStream& stream, DamageReporter& reporter) {
  FrameHeader& header = stream.header();
  stream.resetFrameLength();
  for (;;) {
    uint8_t ssid_byte;
    if (const uint8_t* p = stream.span(7)) {
      // The whole address lies in the block: decode it without a branch
      // per character. Only the characters that fit the header text are
      // tested, as they are the text.
      char call[8];
      unsigned bad = 0, nonblank = 0;
      for (int i = 0; i < 6; ++i) {
        const char c = static_cast<char>(p[i] >> 1);
        call[i] = c;
        bad |= static_cast<unsigned>(!legalCallSignChar(c)) << i;
        nonblank |= static_cast<unsigned>(c != ' ') << i;
      }
      ssid_byte = p[6];
      const size_t room = header.capacity() - header.text().size();
      const unsigned kept_mask = room < 6 ? (1u << room) - 1 : 0x3Fu;
      stream.skip(6);
      if (bad & kept_mask) {
        reportCallSignError(stream, reporter);
        return;
      }
      // The call sign without its trailing blanks; a blank one leaves the
      // blanks before it to appendSsid.
      const unsigned kept_nonblank = nonblank & kept_mask;
      header.appendBlock(call, kept_nonblank == 0
                                   ? 0
                                   : 32 - static_cast<size_t>(__builtin_clz(kept_nonblank)));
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
  std::string name;
  std::string_view text = header.text();
  for (size_t i = start - 1; i < text.size() && name.size() < 6; ++i) {
    if (i > start - 1 && text[i] == '-') break;
    name.push_back(text[i]);
  }
  return name;
}

}  // namespace core
