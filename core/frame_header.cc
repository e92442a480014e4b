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

void parseAddressField(CaptureStream& stream, DamageReporter& reporter) {
  FrameHeader& header = stream.header();
  stream.resetFrameLength();
  for (;;) {
    // Characters of earlier addresses passed their test already, and the
    // "-", digits and blank added since pass it too: testing the new ones
    // is testing the whole text.
    size_t tested = header.text().size();
    for (int i = 0; i < 6; ++i) {
      header.append(static_cast<char>(stream.current() >> 1));
      if (!stream.advance()) return;
    }
    for (char c : header.text().substr(tested)) {
      if (c < 0x20 || c > 0x7A) {
        reportCallSignError(stream, reporter);
        return;
      }
    }
    header.removeTrailingSpaces();
    const uint8_t ssid_byte = stream.current();
    const int ssid = (ssid_byte >> 1) & 0x0F;
    header.append('-');
    if (ssid >= 10) header.append('1');
    header.append(static_cast<char>('0' + ssid % 10));
    header.append(' ');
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
