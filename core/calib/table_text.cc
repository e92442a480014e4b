/*
 * Formats calibrated values as table fields, each text carrying its own separator, and gathers
 * output in a buffer. ValueSlots prepares the text of each raw reading once, so that writing a
 * reading is a copy instead of a formatting. Its constructor picks one of two storages by the
 * longest text.
 */
#include "core/calib/table_text.h"

#include <algorithm>

#include "core/files/text_file.h"

namespace core {

char delimiterChar(FieldDelimiter delimiter) {
  switch (delimiter) {
    case FieldDelimiter::kComma:
      return ',';
    case FieldDelimiter::kTab:
      return '\t';
    case FieldDelimiter::kSpace:
      break;
  }
  return ' ';
}

// Text wider than `width` is kept whole, never cut.
std::string rightAligned(std::string_view text, size_t width) {
  std::string out;
  if (text.size() < width) out.assign(width - text.size(), ' ');
  out.append(text);
  return out;
}

std::string valueText(FieldDelimiter delimiter, long double value) {
  constexpr size_t kSpaceValueWidth = 16;
  std::string text = fixedPoint4(value);
  if (delimiter == FieldDelimiter::kSpace) {
    // Padding takes the delimiter's place: 1.5 becomes "1.5000" behind ten blanks.
    return rightAligned(text, kSpaceValueWidth);
  }
  return delimiterChar(delimiter) + text;
}

ReadingTexts readingTexts(FieldDelimiter delimiter,
                          const ReadingValues& values) {
  ReadingTexts texts;
  for (size_t raw = 0; raw < values.size(); ++raw) {
    texts[raw] = valueText(delimiter, values[raw]);
  }
  return texts;
}

ValueSlots::ValueSlots(FieldDelimiter delimiter, const ReadingValues& values) {
  ReadingTexts texts = readingTexts(delimiter, values);
  for (const std::string& text : texts) {
    longest_ = std::max(longest_, text.size());
  }
  // One text too long for a slot moves the whole channel to strings, leaving the slots unfilled.
  if (longest_ > kSlot) {
    long_texts_ = std::make_unique<ReadingTexts>(std::move(texts));
    return;
  }
  for (size_t raw = 0; raw < texts.size(); ++raw) {
    std::memset(slots_[raw], ' ', kSlot);
    std::copy_n(texts[raw].data(), texts[raw].size(), slots_[raw]);
    lengths_[raw] = static_cast<uint8_t>(texts[raw].size());
  }
}

// Valid only when the constructor kept long texts; otherwise the pointer dereferenced here is
// null.
char* ValueSlots::putLong(uint8_t reading, char* at) const {
  const std::string& text = (*long_texts_)[reading];
  std::copy_n(text.data(), text.size(), at);
  return at + text.size();
}

RowBuffer::RowBuffer(TextWriter& output)
    : output_(output), data_(new char[kSize]) {}

void RowBuffer::flush() {
  if (used_ == 0) return;
  output_.write(std::string_view(data_.get(), used_));
  used_ = 0;
}

}  // namespace core
