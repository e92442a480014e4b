/*
 * Turns channel values into the text fields of a table row: readingTexts makes one text per raw
 * reading through valueText, which pads for the space delimiter and else puts the delimiter in
 * front.
 */
#include "core/table_text.h"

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

std::string rightAligned(std::string_view text, size_t width) {
  std::string out;
  // The size test keeps the unsigned subtraction from wrapping for longer text; 6.1234 in 16 gets
  // 10 blanks.
  if (text.size() < width) out.assign(width - text.size(), ' ');
  out.append(text);
  return out;
}

std::string valueText(FieldDelimiter delimiter, long double value) {
  constexpr size_t kSpaceValueWidth = 16;
  std::string text = fixedPoint4(value);
  if (delimiter == FieldDelimiter::kSpace) {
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

}  // namespace core
