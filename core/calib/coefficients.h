// Calibration coefficients: a satellite's coefficient file, loaded as
// lines (line k describes telemetry channel k), the three terms of a
// channel read from fixed columns, the second-order polynomial that turns a
// raw reading into engineering units, and the label edits for titles and
// menu texts.
//
// Values are held as the 6-byte reals of the original tools: 40
// significant bits (39 fraction bits); the polynomial is evaluated in
// 80-bit extended precision and then rounded to that.
#ifndef CORE_CALIB_COEFFICIENTS_H_
#define CORE_CALIB_COEFFICIENTS_H_

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/status.h"

namespace core {

inline constexpr size_t kMaxCoefficientLines = 101;
inline constexpr size_t kCoefficientLineLength = 80;

struct CoefficientTable {
  std::vector<std::string> lines;  // at most 101, each at most 80 characters
  size_t lineCount() const { return lines.size(); }
  bool hasLine(long channel) const {
    return channel >= 0 && static_cast<size_t>(channel) < lines.size();
  }
};

// Turns the text of a coefficient file, given in pieces of any size, into
// its lines: characters of code 32 or less in front of a line are passed
// over (so blank lines do not count), a line ends at CR, LF or the end,
// keeps 80 characters, and the first 16 lines get one space in front (then
// kept to 80). A byte 26 ends the text; so does the 101st line, as no
// further line is kept.
class CoefficientParser {
 public:
  void add(std::string_view piece);
  // No more text will come.
  void end();
  // Nothing more of the text can change the table.
  bool done() const { return done_; }
  const CoefficientTable& table() const { return table_; }

 private:
  void endLine();
  CoefficientTable table_;
  std::string line_;
  bool in_line_ = false;
  bool done_ = false;
};

CoefficientTable parseCoefficientText(std::string_view text);

// The coefficient file of a satellite: a file named like the satellite is
// tried first (only for a plain name), then PACCOEF, LUCOEF or WEBCOEF for
// PACSAT, LUSAT or WEBER (other names: the name itself). Only a regular
// file that opens for reading is taken; a directory, FIFO or device is
// passed over without waiting on it. NotFound when neither name gives one.
// The file is read only as far as its table needs, however large it is.
Status loadCoefficients(std::string_view satellite_name,
                        CoefficientTable* table);

// The table of an open coefficient file, read from its descriptor; errors
// are named `name`.
Status readCoefficientFile(int fd, std::string_view name,
                           CoefficientTable* table);

// Columns of a loaded line (1-based) where the terms begin.
inline constexpr size_t kConstantColumn = 22;
inline constexpr size_t kLinearColumn = 35;
inline constexpr size_t kQuadraticColumn = 47;

// The term in the 12 characters of `line` from `column` (1-based): the
// number they hold, else the number in front of the first character that
// does not fit, else 0.
long double readTerm(std::string_view line, size_t column);

struct ChannelTerms {
  long double constant = 0;
  long double linear = 1;
  long double quadratic = 0;
};
// The terms of a line; without a line the raw reading comes through as is.
ChannelTerms readChannelTerms(std::string_view line);

// ((quadratic * x) * x + linear * x) + constant, rounded to a 6-byte real.
long double engineeringValue(const ChannelTerms& terms, int raw);

// The engineering value of each raw reading of a channel, held as doubles:
// a 6-byte real's 40-bit significand fits exactly.
inline constexpr int kRawReadings = 256;
using ReadingValues = std::array<double, kRawReadings>;
ReadingValues readingValues(const ChannelTerms& terms);

// A value rounded to the 40 significant bits of a 6-byte real.
long double toReal48(long double value);

// "-" for a negative value, the integer digits, ".", four decimals,
// rounded half away from zero on the value as held (0.03125 -> 0.0313).
std::string fixedPoint4(long double value);

// Labels are the first 21 characters of a line.
inline constexpr size_t kLabelLength = 21;
// A 22nd character "+" is deleted, then the 3rd character, then every ":"
// (a blank appended at the end for each, so the length stays).
std::string tidyLabel(std::string text);
// Characters 1 to 4 stay; the blanks at the end of the rest move in front
// of it. Texts blank from their 5th character, or shorter than 5, stay.
std::string rightJustifyLabel(std::string text);

}  // namespace core

#endif  // CORE_CALIB_COEFFICIENTS_H_
