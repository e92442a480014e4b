// The text of the delimited tables of ORBTAB and VALTAB: the field
// delimiter, the value fields and right-aligned text.
#ifndef CORE_TABLE_TEXT_H_
#define CORE_TABLE_TEXT_H_

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/coefficients.h"

namespace core {

enum class FieldDelimiter { kSpace, kComma, kTab };
// The character written between output fields.
char delimiterChar(FieldDelimiter delimiter);

// Right-aligns `text` in `width` characters (longer text stays whole).
std::string rightAligned(std::string_view text, size_t width);

// A value as a row holds it: its fixed-point form right-aligned in 16 for
// the space delimiter, else the delimiter and the bare fixed-point form.
std::string valueText(FieldDelimiter delimiter, long double value);

// The value texts of a channel for each raw reading 0..255. A value
// depends on nothing but the channel's terms and the reading, so each
// column costs 256 conversions, however many rows there are.
using ReadingTexts = std::array<std::string, kRawReadings>;
ReadingTexts readingTexts(FieldDelimiter delimiter,
                          const ReadingValues& values);

}  // namespace core

#endif  // CORE_TABLE_TEXT_H_
