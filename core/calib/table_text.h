// The text of the delimited tables of ORBTAB and VALTAB: the field
// delimiter, the value fields and right-aligned text.
#ifndef CORE_CALIB_TABLE_TEXT_H_
#define CORE_CALIB_TABLE_TEXT_H_

#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/calib/coefficients.h"
#include "core/files/status.h"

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

class TextWriter;

// The value texts of a column in slots of one size, so that a row is put
// together from copies of a fixed size: a slot holds a text of up to 16
// characters (a space-delimited field, or a value of up to 10 digits with
// its delimiter). A column with a longer text keeps its texts whole.
class ValueSlots {
 public:
  // The bytes put() may write past the text it puts.
  static constexpr size_t kSlack = 16;

  ValueSlots(FieldDelimiter delimiter, const ReadingValues& values);

  // Writes the text of `reading` at `at`; returns the end of it.
  char* put(uint8_t reading, char* at) const {
    if (long_texts_ != nullptr) return putLong(reading, at);
    return putShort(reading, at);
  }
  // The same for a column without long texts.
  char* putShort(uint8_t reading, char* at) const {
    std::memcpy(at, slots_[reading], kSlot);
    return at + lengths_[reading];
  }
  bool hasLongTexts() const { return long_texts_ != nullptr; }
  size_t longestText() const { return longest_; }

 private:
  static constexpr size_t kSlot = 16;
  char* putLong(uint8_t reading, char* at) const;

  char slots_[kRawReadings][kSlot];
  uint8_t lengths_[kRawReadings];
  std::unique_ptr<ReadingTexts> long_texts_;
  size_t longest_ = 0;
};

// Rows put together in place, in one large buffer that goes to the output
// file whole when it is nearly full: a row costs copies into memory, and
// the file sees few, large writes.
class RowBuffer {
 public:
  // Few, large writes, and the programs' memory stays within 4 MB.
  static constexpr size_t kSize = size_t{1} << 18;

  explicit RowBuffer(TextWriter& output);
  RowBuffer(const RowBuffer&) = delete;
  RowBuffer& operator=(const RowBuffer&) = delete;

  // Where a row goes that writes at most `n` bytes (n below kSize), its
  // line end and any slack of its copies included: put it there, then
  // hand its end to endRow().
  char* startRow(size_t n) {
    if (kSize - used_ < n) flush();
    return data_.get() + used_;
  }
  // Ends the row at `end` with CR LF.
  void endRow(char* end) {
    end[0] = '\r';
    end[1] = '\n';
    used_ = static_cast<size_t>(end + 2 - data_.get());
  }
  // Hands the rows so far to the output file. Before the file is written
  // otherwise or closed, every row must have been handed on.
  void flush();

 private:
  TextWriter& output_;
  size_t used_ = 0;
  std::unique_ptr<char[]> data_;
};

}  // namespace core

#endif  // CORE_CALIB_TABLE_TEXT_H_
