#include "core/calib/coefficients.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/files/dos_files.h"
#include "core/files/fd_io.h"

namespace core {

void CoefficientParser::add(std::string_view piece) {
  for (char c : piece) {
    if (done_) return;
    if (c == '\x1a') {
      end();
      return;
    }
    if (!in_line_) {
      if (static_cast<unsigned char>(c) <= 32) continue;
      in_line_ = true;
      line_.clear();
    } else if (c == '\r' || c == '\n') {
      endLine();
      continue;
    }
    if (line_.size() < kCoefficientLineLength) line_.push_back(c);
  }
}

void CoefficientParser::end() {
  if (in_line_) endLine();
  done_ = true;
}

void CoefficientParser::endLine() {
  in_line_ = false;
  if (table_.lines.size() < 16) {
    line_.insert(line_.begin(), ' ');
    if (line_.size() > kCoefficientLineLength) {
      line_.resize(kCoefficientLineLength);
    }
  }
  table_.lines.push_back(std::move(line_));
  line_.clear();
  if (table_.lines.size() == kMaxCoefficientLines) done_ = true;
}

CoefficientTable parseCoefficientText(std::string_view text) {
  CoefficientParser parser;
  parser.add(text);
  parser.end();
  return parser.table();
}

namespace {

// A satellite name is used as a file name only when it names a file here.
bool isPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::string tableFileName(std::string_view satellite_name) {
  if (satellite_name == "PACSAT") return "PACCOEF";
  if (satellite_name == "LUSAT") return "LUCOEF";
  if (satellite_name == "WEBER") return "WEBCOEF";
  return std::string(satellite_name);
}

// "Opens" as DOS would: a regular file that can be opened for reading.
// Anything else is not taken, so the next name is tried.
int openForReading(std::string_view name) {
  if (!isPlainName(name)) return -1;
  int fd;
  return openRegularFile(name, O_RDONLY, &fd).ok() ? fd : -1;
}

}  // namespace

Status loadCoefficients(std::string_view satellite_name,
                        CoefficientTable* table) {
  std::string name(satellite_name);
  int fd = openForReading(name);
  if (fd < 0) {
    name = tableFileName(satellite_name);
    fd = openForReading(name);
  }
  if (fd < 0) return Status::NotFound();
  return readCoefficientFile(fd, name, table);
}

Status readCoefficientFile(int fd, std::string_view name,
                           CoefficientTable* table) {
  ScopedFd file(fd);
  CoefficientParser parser;
  char block[4096];
  while (!parser.done()) {
    int error;
    const size_t n = readAll(file.get(), block, sizeof block, &error);
    if (error != 0) return Status::IoError(error, name);
    if (n == 0) break;
    parser.add(std::string_view(block, n));
  }
  parser.end();
  if (!file.close()) return Status::IoError(errno, name);
  *table = parser.table();
  return Status::Ok();
}

namespace {

// Scans a decimal real: blanks, sign, digits with a point, exponent.
// Returns the index of the first character that does not fit, or npos when
// the whole text is one complete number. A number that is incomplete at
// the end (no digits, or an exponent without digits) fails at the end.
size_t scanNumber(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  bool digits = false;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
    ++i;
    digits = true;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
      ++i;
      digits = true;
    }
  }
  if (!digits) return i;
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    bool exponent_digits = false;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
      ++i;
      exponent_digits = true;
    }
    if (!exponent_digits) return i;
  }
  return i == s.size() ? std::string_view::npos : i;
}

// The largest 6-byte real, (2 - 2^-39) * 2^126. A number beyond it does
// not read as a number (the original's Val refused it), which keeps
// infinities out of the tables.
constexpr long double kLargestReal48 = (2.0L - 1.0L / (1ULL << 39)) *
                                       static_cast<long double>(1ULL << 63) *
                                       static_cast<long double>(1ULL << 63);

bool parseNumber(std::string_view s, long double* value) {
  if (scanNumber(s) != std::string_view::npos) return false;
  char text[16];  // a field is at most 12 characters
  size_t n = std::min(s.size(), sizeof text - 1);
  std::copy_n(s.data(), n, text);
  text[n] = '\0';
  long double parsed = toReal48(std::strtold(text, nullptr));
  if (!(std::fabs(parsed) <= kLargestReal48)) return false;
  *value = parsed;
  return true;
}

}  // namespace

long double readTerm(std::string_view line, size_t column) {
  std::string_view field = column - 1 < line.size()
                               ? line.substr(column - 1, 12)
                               : std::string_view();
  long double value = 0;
  if (parseNumber(field, &value)) return value;
  size_t stop = scanNumber(field);
  if (stop != std::string_view::npos &&
      parseNumber(field.substr(0, stop), &value)) {
    return value;
  }
  return 0;
}

ChannelTerms readChannelTerms(std::string_view line) {
  ChannelTerms terms;
  terms.constant = readTerm(line, kConstantColumn);
  terms.linear = readTerm(line, kLinearColumn);
  terms.quadratic = readTerm(line, kQuadraticColumn);
  return terms;
}

long double toReal48(long double value) {
  if (value == 0 || !std::isfinite(value)) return value;
  int exponent = 0;
  long double mantissa = std::frexp(value, &exponent);  // [0.5, 1)
  // Below the smallest 6-byte real the value is 0.
  if (exponent < -127) return 0;
  long double significand = std::nearbyint(std::ldexp(mantissa, 40));
  return std::ldexp(significand, exponent - 40);
}

long double engineeringValue(const ChannelTerms& terms, int raw) {
  long double x = raw;
  long double value = terms.quadratic * x;
  value = value * x;
  value = value + terms.linear * x;
  value = value + terms.constant;
  return toReal48(value);
}

ReadingValues readingValues(const ChannelTerms& terms) {
  ReadingValues values;
  for (int raw = 0; raw < kRawReadings; ++raw) {
    values[raw] = static_cast<double>(engineeringValue(terms, raw));
  }
  return values;
}

std::string fixedPoint4(long double value) {
  // A 40-bit significand times 10000 fits the 64 bits of extended
  // precision exactly, so the rounding is on the value as held.
  long double scaled = std::round(std::fabs(value) * 10000.0L);
  std::string digits;
  if (scaled < 9.0e18L) {
    digits = std::to_string(static_cast<uint64_t>(scaled));
  } else {
    char text[64];
    std::snprintf(text, sizeof text, "%.0Lf", scaled);
    digits = text;
  }
  if (digits.size() < 5) digits.insert(0, 5 - digits.size(), '0');
  std::string out = value < 0 ? "-" : "";
  out += digits.substr(0, digits.size() - 4);
  out += '.';
  out += digits.substr(digits.size() - 4);
  return out;
}

std::string tidyLabel(std::string text) {
  if (text.size() >= 22 && text[21] == '+') text.erase(21, 1);
  if (text.size() >= 3) text.erase(2, 1);
  for (size_t i = text.size(); i-- > 0;) {
    if (text[i] == ':') {
      text.erase(i, 1);
      text.push_back(' ');
    }
  }
  return text;
}

std::string rightJustifyLabel(std::string text) {
  if (text.size() < 5) return text;
  size_t last = text.find_last_not_of(' ');
  if (last == std::string::npos || last < 4) return text;
  size_t trailing = text.size() - 1 - last;
  std::string rest = text.substr(4, last - 3);
  return text.substr(0, 4) + std::string(trailing, ' ') + rest;
}

}  // namespace core
