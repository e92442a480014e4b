#include "plot/table_reader.h"

#include <bit>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/calendar/calendar.h"

namespace plot {
namespace {

constexpr std::string_view kTimeTitle = "Time (UTC)";
constexpr std::string_view kDateTitle = "Date";
// Space-delimited titles and values stand in fields of 16 characters.
constexpr size_t kSpaceField = 16;
constexpr int kSpaceDecimals = 4;
// A time of day that runs back by more than this starts a new day.
constexpr int64_t kRolloverSeconds = int64_t{12} * 3600;
constexpr double kMaxMagnitude = 1e15;

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Reads the four digits at p as a number in a few word operations; false
// when they are not all digits.
bool fourDigits(const char* p, uint32_t* value) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  if constexpr (std::endian::native == std::endian::big) {
    w = __builtin_bswap32(w);
  }
  // Each byte 0x30..0x39: high nibble 3 and, with 6 added, still 3.
  if ((w & 0xF0F0F0F0u) != 0x30303030u ||
      ((w + 0x06060606u) & 0xF0F0F0F0u) != 0x30303030u) {
    return false;
  }
  w -= 0x30303030u;
  // Bytes d0 d1 d2 d3 (d0 first in memory) to pairs d0d1 and d2d3.
  uint32_t pairs = (w * 10 + (w >> 8)) & 0x00FF00FFu;
  *value = (pairs & 0xFF) * 100 + (pairs >> 16);
  return true;
}

// Scans a number at p, leaving p behind it; *point is its decimal point
// (or null). The common fixed-point form is converted without strtod.
[[gnu::always_inline]] inline bool scanNumber(const char*& p, const char* end,
                                              double* value,
                                              const char** point) {
  const char* start = p;
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) {
    negative = *p == '-';
    ++p;
  }
  const char* digits = p;
  // Wraps beyond 19 digits, but then it is not used.
  uint64_t mantissa = 0;
  while (p < end && isDigit(*p)) mantissa = mantissa * 10 + (*p++ - '0');
  size_t count = static_cast<size_t>(p - digits);
  size_t scale = 0;
  *point = nullptr;
  if (p < end && *p == '.') {
    *point = p++;
    const char* fraction = p;
    uint32_t four;
    if (end - p >= 4 && (end - p == 4 || !isDigit(p[4])) &&
        fourDigits(p, &four)) {
      // The tables' own four decimals, in one step.
      mantissa = mantissa * 10000 + four;
      p += 4;
    }
    while (p < end && isDigit(*p)) mantissa = mantissa * 10 + (*p++ - '0');
    scale = static_cast<size_t>(p - fraction);
    count += scale;
  }
  if (count == 0) return false;
  // Up to 15 digits the mantissa and the power of ten are exact doubles.
  bool exact = count <= 15;
  if (p < end && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    if (q < end && (*q == '-' || *q == '+')) ++q;
    if (q == end || !isDigit(*q)) return false;
    while (q < end && isDigit(*q)) ++q;
    p = q;
    exact = false;
  }
  double v;
  if (exact) {
    // The quotient of two exact doubles is rounded once, correctly.
    v = static_cast<double>(mantissa) / kPow10[scale];
  } else {
    const char* from = start + (start != digits ? 1 : 0);
    // from_chars takes no "+"; the sign was read above.
    auto [stop, error] = std::from_chars(from, p, v);
    if (error != std::errc() || stop != p) return false;
  }
  if (negative) v = -v;
  if (!(std::fabs(v) < kMaxMagnitude)) return false;
  *value = v;
  return true;
}

bool parseDigits(std::string_view text, int min_digits, int max_digits,
                 int64_t* value) {
  if (text.size() < static_cast<size_t>(min_digits) ||
      text.size() > static_cast<size_t>(max_digits)) {
    return false;
  }
  int64_t v = 0;
  for (char c : text) {
    if (!isDigit(c)) return false;
    v = v * 10 + (c - '0');
  }
  *value = v;
  return true;
}

// Splits `text` at each `separator` into exactly `count` parts.
bool splitInto(std::string_view text, char separator, std::string_view* parts,
               size_t count) {
  for (size_t i = 0; i + 1 < count; ++i) {
    size_t at = text.find(separator);
    if (at == std::string_view::npos) return false;
    parts[i] = text.substr(0, at);
    text.remove_prefix(at + 1);
  }
  if (text.find(separator) != std::string_view::npos) return false;
  parts[count - 1] = text;
  return true;
}

bool validDate(int64_t year, int64_t month, int64_t day) {
  return month >= 1 && month <= 12 && day >= 1 &&
         day <= core::daysInMonth(year, static_cast<int>(month));
}

// Splits a comma or tab line into fields, unquoted ("" is a quote inside
// quotes) and trimmed, without the trailing empty fields a spreadsheet
// leaves. Unquoted text goes to *scratch, which the views point into.
void splitFields(std::string_view line, char delimiter,
                 std::vector<std::string_view>* fields, std::string* scratch) {
  fields->clear();
  if (std::memchr(line.data(), '"', line.size()) == nullptr) {
    const char* p = line.data();
    const char* end = p + line.size();
    for (;;) {
      const char* stop = static_cast<const char*>(
          std::memchr(p, delimiter, static_cast<size_t>(end - p)));
      const char* field_end = stop != nullptr ? stop : end;
      fields->push_back(trim(std::string_view(p, field_end - p)));
      if (stop == nullptr) break;
      p = stop + 1;
    }
  } else {
    scratch->clear();
    scratch->reserve(line.size());
    size_t i = 0;
    for (;;) {
      while (i < line.size() && isBlank(line[i]) && line[i] != delimiter) ++i;
      if (i < line.size() && line[i] == '"') {
        size_t from = scratch->size();
        for (++i; i < line.size(); ++i) {
          if (line[i] == '"') {
            if (i + 1 < line.size() && line[i + 1] == '"') {
              ++i;
            } else {
              ++i;
              break;
            }
          }
          scratch->push_back(line[i]);
        }
        fields->push_back(trim(std::string_view(*scratch).substr(from)));
        // Anything between the closing quote and the delimiter is lost.
        while (i < line.size() && line[i] != delimiter) ++i;
      } else {
        size_t stop = line.find(delimiter, i);
        if (stop == std::string_view::npos) stop = line.size();
        fields->push_back(trim(line.substr(i, stop - i)));
        i = stop;
      }
      if (i >= line.size()) break;
      ++i;  // the delimiter
    }
  }
  while (!fields->empty() && fields->back().empty()) fields->pop_back();
}

// ORBTAB's closing lines: "46 WOD records processed" and the like.
bool isCountLine(std::string_view text) {
  static constexpr std::string_view kCounts[] = {
      " WOD records processed", " WOD records written to disk",
      " Duplicate WOD records encountered"};
  text = trim(text);
  size_t digits = 0;
  while (digits < text.size() && isDigit(text[digits])) ++digits;
  if (digits == 0) return false;
  text.remove_prefix(digits);
  for (std::string_view count : kCounts) {
    if (text == count) return true;
  }
  return false;
}

std::string wrongCount(size_t found, size_t wanted) {
  return std::to_string(found) + (found == 1 ? " value" : " values") +
         " where the column titles name " + std::to_string(wanted);
}

constexpr std::string_view kNotNumbers = "not a row of numbers";

LineKind bad(std::string* why, std::string_view text) {
  *why = std::string(text);
  return LineKind::kBad;
}

// A date in the day/month/year order of other countries' spreadsheets,
// which cannot be told from month/day/year where the day is 12 or less.
bool isDayFirst(std::string_view date) {
  date = trim(date);
  date = date.substr(0, date.find_first_of(" T"));
  std::string_view parts[3];
  int64_t day, month, year;
  return splitInto(date, '/', parts, 3) && parseDigits(parts[0], 1, 2, &day) &&
         parseDigits(parts[1], 1, 2, &month) &&
         parseDigits(parts[2], 2, 4, &year) && day > 12 && day <= 31 &&
         month >= 1 && month <= 12;
}

LineKind badTime(std::string* why, std::string_view date) {
  if (!isDayFirst(date)) return bad(why, kNotNumbers);
  date = trim(date);
  *why = std::string(date.substr(0, date.find_first_of(" T"))) +
         ": a date as day/month/year, which cannot be told from "
         "month/day/year";
  return LineKind::kBad;
}

// Date and time fields of a row.
bool parseRowTime(const TableLayout& layout, std::string_view date,
                  std::string_view time, int64_t* seconds) {
  int64_t second_of_day;
  if (!parseTimeOfDay(time, &second_of_day)) return false;
  if (layout.kind == TableKind::kValtab) {
    *seconds = second_of_day;
    return true;
  }
  int64_t day;
  if (!parseDate(date, &day)) return false;
  *seconds = day * core::kSecondsPerDay + second_of_day;
  return true;
}

// The values of a space-delimited row as the programs write it: each
// right-aligned in its field of 16 with four decimals. They are read from
// their places; false when any field is otherwise, and the general reading
// decides.
bool readFixedFields(const char* field, size_t count, double* values) {
  constexpr size_t kPoint = kSpaceField - kSpaceDecimals - 1;
  for (size_t k = 0; k < count; ++k, field += kSpaceField) {
    uint32_t fraction;
    if (field[kPoint] != '.' || !fourDigits(field + kPoint + 1, &fraction)) {
      return false;
    }
    // At most 11 whole digits: with the decimals an exact double.
    int i = static_cast<int>(kPoint) - 1;
    uint64_t whole = 0;
    for (uint64_t unit = 1; i >= 0 && isDigit(field[i]); --i, unit *= 10) {
      whole += static_cast<uint64_t>(field[i] - '0') * unit;
    }
    if (i == static_cast<int>(kPoint) - 1) return false;
    bool negative = i >= 0 && field[i] == '-';
    if (negative) --i;
    // The blanks in front, the first eight in one word.
    int blanks = i + 1, from = 0;
    if (blanks >= 8) {
      if (std::memcmp(field, "        ", 8) != 0) return false;
      from = 8;
    }
    for (int j = from; j < blanks; ++j) {
      if (field[j] != ' ') return false;
    }
    double v = static_cast<double>(whole * 10000 + fraction) / 1e4;
    values[k] = negative ? -v : v;
  }
  return true;
}

// A space-delimited row: blank-separated fields. A value too wide for its
// field of 16 touches the next one; the four decimals of the fixed-point
// form tell where the first ends.
LineKind parseSpaceRow(const TableLayout& layout, std::string_view line,
                       int64_t* seconds, double* values, std::string* why) {
  // First the row as the programs write it: "hh:mm:ss" or "MM/DD/YY    "
  // and "hh:mm:ss", two blanks, the fields.
  const bool orbtab = layout.kind == TableKind::kOrbtab;
  const size_t lead = orbtab ? 22 : 10;
  const size_t wanted = layout.titles.size();
  if (line.size() == lead + kSpaceField * wanted &&
      line.substr(lead - 2, 2) == "  " &&
      (!orbtab || line.substr(8, 4) == "    ") &&
      parseRowTime(layout, orbtab ? line.substr(0, 8) : std::string_view(),
                   line.substr(lead - 10, 8), seconds) &&
      readFixedFields(line.data() + lead, wanted, values)) {
    return LineKind::kRow;
  }
  const char* p = line.data();
  const char* end = p + line.size();
  auto skipBlanks = [&] {
    while (p < end && isBlank(*p)) ++p;
  };
  auto token = [&] {
    const char* start = p;
    while (p < end && !isBlank(*p)) ++p;
    return std::string_view(start, static_cast<size_t>(p - start));
  };
  skipBlanks();
  if (p == end) return LineKind::kBlank;
  std::string_view date;
  if (layout.kind == TableKind::kOrbtab) {
    if (isCountLine(line)) return LineKind::kBlank;
    date = token();
    skipBlanks();
  }
  std::string_view time = token();
  if (!parseRowTime(layout, date, time, seconds)) return bad(why, kNotNumbers);
  size_t found = 0;
  for (;;) {
    skipBlanks();
    if (p == end) break;
    const char* start = p;
    const char* point;
    double v;
    if (!scanNumber(p, end, &v, &point)) return bad(why, kNotNumbers);
    if (p < end && !isBlank(*p) && *p != '-') {
      if (*p != '.' || point == nullptr || p - point - 1 <= kSpaceDecimals) {
        return bad(why, kNotNumbers);
      }
      const char* cut = point + 1 + kSpaceDecimals;
      p = start;
      scanNumber(p, cut, &v, &point);
    }
    if (found < wanted) values[found] = v;
    ++found;
  }
  if (found != wanted) return bad(why, wrongCount(found, wanted));
  return LineKind::kRow;
}

// A comma or tab row with quotes: split into unquoted fields first.
LineKind parseQuotedRow(const TableLayout& layout, std::string_view line,
                        int64_t* seconds, double* values, std::string* why,
                        std::vector<std::string_view>* fields,
                        std::string* scratch) {
  splitFields(line, layout.delimiter == Delimiter::kTab ? '\t' : ',', fields,
              scratch);
  const std::vector<std::string_view>& f = *fields;
  if (f.empty()) return LineKind::kBlank;
  const bool orbtab = layout.kind == TableKind::kOrbtab;
  if (orbtab && f.size() == 1 && isCountLine(f[0])) return LineKind::kBlank;
  const size_t lead = orbtab ? 2 : 1;
  if (f.size() < lead ||
      !parseRowTime(layout, orbtab ? f[0] : std::string_view(), f[lead - 1],
                    seconds)) {
    return f.size() < lead ? bad(why, kNotNumbers) : badTime(why, f[0]);
  }
  const size_t wanted = layout.titles.size();
  for (size_t i = lead; i < f.size(); ++i) {
    double v;
    if (!parseNumber(f[i], &v)) return bad(why, kNotNumbers);
    if (i - lead < wanted) values[i - lead] = v;
  }
  if (f.size() - lead != wanted) {
    return bad(why, wrongCount(f.size() - lead, wanted));
  }
  return LineKind::kRow;
}

// A comma or tab row. Without quotes the values are read straight from
// the line; the result is the same as splitting it first.
LineKind parseDelimitedRow(const TableLayout& layout, std::string_view line,
                           int64_t* seconds, double* values, std::string* why,
                           std::vector<std::string_view>* fields,
                           std::string* scratch) {
  if (std::memchr(line.data(), '"', line.size()) != nullptr) {
    return parseQuotedRow(layout, line, seconds, values, why, fields, scratch);
  }
  const char delimiter = layout.delimiter == Delimiter::kTab ? '\t' : ',';
  const char* p = line.data();
  const char* end = p + line.size();
  // Blanks around a field; a tab only where it does not part the fields.
  auto blank = [delimiter](char c) {
    return c == ' ' || (c == '\t' && delimiter != '\t');
  };
  // True when only empty fields follow (a spreadsheet's trailing ones).
  auto emptyFrom = [&](const char* q) {
    while (q < end && (blank(*q) || *q == delimiter)) ++q;
    return q == end;
  };
  if (emptyFrom(p)) return LineKind::kBlank;
  bool more = true;  // a further field follows
  auto field = [&] {
    const char* start = p;
    const char* stop = static_cast<const char*>(
        std::memchr(p, delimiter, static_cast<size_t>(end - p)));
    more = stop != nullptr;
    p = more ? stop + 1 : end;
    return trim(std::string_view(start, (more ? stop : end) - start));
  };
  const bool orbtab = layout.kind == TableKind::kOrbtab;
  std::string_view date = orbtab ? field() : std::string_view();
  if (orbtab && isCountLine(date) && emptyFrom(p)) return LineKind::kBlank;
  if (orbtab && !more) return bad(why, kNotNumbers);
  std::string_view time = field();
  if (!parseRowTime(layout, date, time, seconds)) return badTime(why, date);
  const size_t wanted = layout.titles.size();
  size_t found = 0;
  while (more) {
    while (p < end && blank(*p)) ++p;
    if (p == end || *p == delimiter) {
      if (emptyFrom(p)) break;
      return bad(why, kNotNumbers);
    }
    const char* point;
    double v;
    if (!scanNumber(p, end, &v, &point)) return bad(why, kNotNumbers);
    while (p < end && blank(*p)) ++p;
    if (p < end && *p != delimiter) return bad(why, kNotNumbers);
    more = p < end;
    if (more) ++p;
    if (found < wanted) values[found] = v;
    ++found;
  }
  if (found != wanted) return bad(why, wrongCount(found, wanted));
  return LineKind::kRow;
}

// A row of a dated table: the time with its date, then a cell per title,
// empty where the row has no value for it; cells missing at the end are
// empty too.
LineKind parseDatedRow(const TableLayout& layout, std::string_view line,
                       int64_t* seconds, double* values, std::string* why,
                       std::vector<std::string_view>* fields,
                       std::string* scratch) {
  splitFields(line, layout.delimiter == Delimiter::kTab ? '\t' : ',', fields,
              scratch);
  const std::vector<std::string_view>& f = *fields;
  if (f.empty()) return LineKind::kBlank;
  if (!parseDateTime(f[0], seconds)) return badTime(why, f[0]);
  const size_t wanted = layout.titles.size();
  const size_t found = f.size() - 1;
  if (found > wanted) return bad(why, wrongCount(found, wanted));
  for (size_t i = 0; i < wanted; ++i) {
    if (i >= found || f[i + 1].empty()) {
      values[i] = std::numeric_limits<double>::quiet_NaN();
    } else if (!parseNumber(f[i + 1], &values[i])) {
      return bad(why, kNotNumbers);
    }
  }
  return LineKind::kRow;
}

enum class Heading { kNone, kTable, kStatusTable };

// A line of column titles with a quote left open.
bool opensQuotedTitle(std::string_view line) {
  std::string_view start =
      line.substr(!line.empty() && line.front() == '"' ? 1 : 0);
  if (start.substr(0, kTimeTitle.size()) != kTimeTitle &&
      start.substr(0, kDateTitle.size()) != kDateTitle) {
    return false;
  }
  size_t quotes = 0;
  for (char c : line) quotes += c == '"' ? 1 : 0;
  return quotes % 2 == 1;
}

// The column titles line. The character after the leading title tells the
// delimiter, so that a title holding a comma does not change the form.
Heading readHeading(std::string_view line, TableLayout* layout,
                    std::vector<std::string_view>* fields,
                    std::string* scratch) {
  if (line.find("Status Byte Data(hex)") != std::string_view::npos) {
    return Heading::kStatusTable;
  }
  std::string_view rest = line;
  if (!rest.empty() && rest.front() == '"') rest.remove_prefix(1);
  TableKind kind;
  if (rest.substr(0, kDateTitle.size()) == kDateTitle) {
    kind = TableKind::kOrbtab;
    rest.remove_prefix(kDateTitle.size());
  } else if (rest.substr(0, kTimeTitle.size()) == kTimeTitle) {
    kind = TableKind::kValtab;
    rest.remove_prefix(kTimeTitle.size());
  } else {
    return Heading::kNone;
  }
  if (!rest.empty() && rest.front() == '"') rest.remove_prefix(1);
  char next = rest.empty() ? ' ' : rest.front();
  Delimiter delimiter = next == ','    ? Delimiter::kComma
                        : next == '\t' ? Delimiter::kTab
                                       : Delimiter::kSpace;
  std::vector<std::string> titles;
  if (delimiter == Delimiter::kSpace) {
    if (kind == TableKind::kOrbtab) {
      size_t time = rest.find_first_not_of(' ');
      if (time == std::string_view::npos || time == 0 ||
          rest.substr(time, kTimeTitle.size()) != kTimeTitle) {
        return Heading::kNone;
      }
      rest.remove_prefix(time + kTimeTitle.size());
    }
    while (!rest.empty()) {
      std::string_view title = rest.substr(0, kSpaceField);
      rest.remove_prefix(title.size());
      // Blanks after the last title are not a column.
      if (rest.empty() && trim(title).empty() && !titles.empty()) break;
      titles.emplace_back(trim(title));
    }
  } else {
    splitFields(line, delimiter == Delimiter::kTab ? '\t' : ',', fields,
                scratch);
    size_t lead = kind == TableKind::kOrbtab ? 2 : 1;
    if (fields->size() < lead || (*fields)[lead - 1] != kTimeTitle) {
      return Heading::kNone;
    }
    for (size_t i = lead; i < fields->size(); ++i) {
      titles.emplace_back((*fields)[i]);
    }
  }
  layout->kind = kind;
  layout->delimiter = delimiter;
  layout->titles = std::move(titles);
  return Heading::kTable;
}

// ORBTAB's "PACSAT WOD dump of channels: 0A 13 16 17 FF".
void readWodTitle(const std::vector<std::string>& above, TableLayout* layout) {
  static constexpr std::string_view kDump = " WOD dump of channels:";
  for (const std::string& line : above) {
    size_t at = line.find(kDump);
    if (at == std::string::npos) continue;
    std::string_view name = trim(std::string_view(line).substr(0, at));
    if (!name.empty() && name.front() == '"') name.remove_prefix(1);
    layout->satellite = std::string(trim(name));
    std::vector<std::string> ids;
    std::string_view rest = std::string_view(line).substr(at + kDump.size());
    for (;;) {
      size_t from = rest.find_first_not_of(' ');
      if (from == std::string_view::npos) break;
      rest.remove_prefix(from);
      std::string_view id = rest.substr(0, rest.find(' '));
      rest.remove_prefix(id.size());
      bool hex = !id.empty();
      for (char c : id)
        hex = hex && std::isxdigit(static_cast<unsigned char>(c));
      if (!hex) break;
      ids.emplace_back(id);
    }
    if (ids.size() == layout->titles.size()) layout->channel_ids = ids;
    return;
  }
}

// VALTAB's "PACSAT     4/19/1992     UTC"; false when there is none.
bool readDateLine(const std::vector<std::string>& above, TableLayout* layout,
                  std::vector<std::string_view>* fields, std::string* scratch) {
  for (const std::string& line : above) {
    std::string_view text = line;
    if (layout->delimiter != Delimiter::kSpace) {
      splitFields(line, layout->delimiter == Delimiter::kTab ? '\t' : ',',
                  fields, scratch);
      if (fields->empty()) continue;
      text = (*fields)[0];
    }
    text = trim(text);
    constexpr std::string_view kUtc = " UTC";
    if (text.size() < kUtc.size() ||
        text.substr(text.size() - kUtc.size()) != kUtc) {
      continue;
    }
    text = trim(text.substr(0, text.size() - kUtc.size()));
    size_t blank = text.find_last_of(' ');
    std::string_view date =
        blank == std::string_view::npos ? text : text.substr(blank + 1);
    int64_t day;
    if (!parseDate(date, &day)) continue;
    layout->date_day = day;
    layout->satellite = std::string(
        blank == std::string_view::npos ? "" : trim(text.substr(0, blank)));
    return true;
  }
  return false;
}

}  // namespace

bool parseTimeOfDay(std::string_view text, int64_t* seconds) {
  auto d = [&](size_t i) { return static_cast<int64_t>(text[i] - '0'); };
  if (text.size() == 8 && text[2] == ':' && text[5] == ':') {
    for (size_t i : {0, 1, 3, 4, 6, 7}) {
      if (!isDigit(text[i])) return false;
    }
    int64_t h = d(0) * 10 + d(1), m = d(3) * 10 + d(4), s = d(6) * 10 + d(7);
    if (h > 23 || m > 59 || s > 59) return false;
    *seconds = h * 3600 + m * 60 + s;
    return true;
  }
  // A spreadsheet's 12-hour clock: 12:00:00 AM is midnight.
  int64_t afternoon = -1;
  if (text.size() > 2 && (text.back() == 'M' || text.back() == 'm')) {
    char half = text[text.size() - 2];
    if (half == 'A' || half == 'a') afternoon = 0;
    if (half == 'P' || half == 'p') afternoon = 1;
    if (afternoon < 0) return false;
    text = trim(text.substr(0, text.size() - 2));
  }
  std::string_view parts[3];
  int64_t h, m, s;
  if (!splitInto(text, ':', parts, 3) || !parseDigits(parts[0], 1, 2, &h) ||
      !parseDigits(parts[1], 2, 2, &m) || !parseDigits(parts[2], 2, 2, &s) ||
      h > 23 || m > 59 || s > 59) {
    return false;
  }
  if (afternoon >= 0) {
    if (h < 1 || h > 12) return false;
    h = h % 12 + 12 * afternoon;
  }
  *seconds = h * 3600 + m * 60 + s;
  return true;
}

bool parseDateTime(std::string_view text, int64_t* seconds) {
  // SATDB's own form first, from its fixed places.
  uint32_t year;
  if (text.size() == 20 && text[4] == '-' && text[7] == '-' &&
      text[10] == 'T' && text[13] == ':' && text[16] == ':' &&
      text[19] == 'Z' && fourDigits(text.data(), &year)) {
    int64_t month, day, second_of_day;
    if (parseDigits(text.substr(5, 2), 2, 2, &month) &&
        parseDigits(text.substr(8, 2), 2, 2, &day) &&
        validDate(year, month, day) &&
        parseTimeOfDay(text.substr(11, 8), &second_of_day)) {
      *seconds = core::daysFromCivil(
                     {year, static_cast<int>(month), static_cast<int>(day)}) *
                     core::kSecondsPerDay +
                 second_of_day;
      return true;
    }
    return false;
  }
  size_t cut = text.find('T');
  if (cut == std::string_view::npos) cut = text.find(' ');
  if (cut == std::string_view::npos) return false;
  std::string_view time = trim(text.substr(cut + 1));
  if (!time.empty() && time.back() == 'Z') time.remove_suffix(1);
  int64_t day, second_of_day;
  if (!parseDate(text.substr(0, cut), &day) ||
      !parseTimeOfDay(time, &second_of_day)) {
    return false;
  }
  *seconds = day * core::kSecondsPerDay + second_of_day;
  return true;
}

bool parseDate(std::string_view text, int64_t* days) {
  std::string_view parts[3];
  int64_t year, month, day;
  if (splitInto(text, '-', parts, 3)) {
    if (!parseDigits(parts[0], 4, 4, &year) ||
        !parseDigits(parts[1], 2, 2, &month) ||
        !parseDigits(parts[2], 2, 2, &day)) {
      return false;
    }
  } else if (splitInto(text, '/', parts, 3)) {
    if (!parseDigits(parts[0], 1, 2, &month) ||
        !parseDigits(parts[1], 1, 2, &day)) {
      return false;
    }
    if (parts[2].size() == 2) {
      if (!parseDigits(parts[2], 2, 2, &year)) return false;
      year += year >= 70 ? 1900 : 2000;
    } else if (!parseDigits(parts[2], 4, 4, &year)) {
      return false;
    }
  } else {
    return false;
  }
  if (!validDate(year, month, day)) return false;
  *days = core::daysFromCivil(
      {year, static_cast<int>(month), static_cast<int>(day)});
  return true;
}

bool parseNumber(std::string_view text, double* value) {
  const char* p = text.data();
  const char* end = p + text.size();
  const char* point;
  return scanNumber(p, end, value, &point) && p == end;
}

LineKind parseRow(const TableLayout& layout, std::string_view line,
                  int64_t* seconds, double* values, std::string* why,
                  std::vector<std::string_view>* fields, std::string* scratch) {
  if (layout.kind == TableKind::kDated) {
    return parseDatedRow(layout, line, seconds, values, why, fields, scratch);
  }
  if (layout.delimiter == Delimiter::kSpace) {
    return parseSpaceRow(layout, line, seconds, values, why);
  }
  return parseDelimitedRow(layout, line, seconds, values, why, fields, scratch);
}

Outcome TableScanner::open(std::string_view path) {
  bool not_regular = false;
  core::Status status;
  if (path == "-") {
    name_ = "(standard input)";
    status = lines_.openStandardInput();
  } else {
    name_ = std::string(path);
    status = lines_.open(path, &not_regular);
  }
  if (status.exitCode() == EISDIR) {
    return Outcome::Failure(kExitNoInput,
                            name_ + ": a directory, not a regular file");
  }
  if (!status.ok()) return Outcome::From(status);
  if (not_regular) {
    return Outcome::Failure(kExitNoInput, name_ + ": not a regular file");
  }
  return readLayout();
}

Outcome TableScanner::readLayout() {
  layout_ = TableLayout();
  std::vector<std::string> above;
  std::string_view line;
  Heading heading = Heading::kNone;
  while (heading != Heading::kTable && lines_.next(&line)) {
    if (lines_.lineNumber() > kHeadingSearchLines) break;
    // A spreadsheet's "CSV UTF-8" starts with a byte order mark.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (lines_.lineNumber() == 1 &&
        line.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
      line.remove_prefix(kByteOrderMark.size());
    }
    if (lines_.tooLong()) {
      heading = Heading::kNone;
    } else if (std::string joined; opensQuotedTitle(line)) {
      // A quoted title that holds a line end goes on in the next line.
      joined = line;
      while (opensQuotedTitle(joined) && joined.size() < LineReader::kMaxLine &&
             lines_.next(&line)) {
        joined.append("\n").append(line);
      }
      heading = readHeading(joined, &layout_, &fields_, &scratch_);
      line = {};
    } else {
      heading = readHeading(line, &layout_, &fields_, &scratch_);
    }
    if (heading == Heading::kStatusTable) {
      return Outcome::NotTable(
          name_, "it is a status table of FLAGDUMP, which has no values");
    }
    if (heading == Heading::kNone) above.emplace_back(line);
  }
  if (!lines_.status().ok()) return Outcome::From(lines_.status());
  if (heading != Heading::kTable) {
    if (lines_.lineNumber() == 0) {
      return Outcome::NotTable(name_, "the file is empty");
    }
    return Outcome::NotTable(
        name_,
        "no column titles (\"Date\" and \"Time (UTC)\", or \"Time "
        "(UTC)\") in its first " +
            std::to_string(kHeadingSearchLines) + " lines");
  }
  layout_.heading_line = lines_.lineNumber();
  if (layout_.titles.empty()) {
    return Outcome::NotTable(name_, "it has no channel columns");
  }
  if (layout_.kind == TableKind::kOrbtab) {
    readWodTitle(above, &layout_);
  } else if (!readDateLine(above, &layout_, &fields_, &scratch_)) {
    if (!firstRowIsDated()) {
      return Outcome::NotTable(name_,
                               "no date line (satellite, M/D/YYYY, UTC) above "
                               "its column titles");
    }
    layout_.kind = TableKind::kDated;
  }
  values_.assign(layout_.titles.size(), 0.0);
  return Outcome::Ok();
}

// Without a date line the rows must carry their dates; the first row
// tells, and is read again as a row.
bool TableScanner::firstRowIsDated() {
  if (layout_.delimiter == Delimiter::kSpace) return false;
  std::string_view line;
  while (lines_.next(&line)) {
    if (lines_.tooLong()) return false;
    splitFields(line, layout_.delimiter == Delimiter::kTab ? '\t' : ',',
                &fields_, &scratch_);
    if (fields_.empty()) continue;
    int64_t seconds;
    bool dated = parseDateTime(fields_[0], &seconds);
    lines_.unread();
    return dated;
  }
  // Titles alone: nothing to draw, as the caller finds.
  return lines_.status().ok();
}

Outcome TableScanner::rewind() {
  core::Status status = lines_.rewind();
  if (!status.ok()) return Outcome::From(status);
  std::string_view line;
  while (lines_.lineNumber() < layout_.heading_line && lines_.next(&line)) {
  }
  if (!lines_.status().ok()) return Outcome::From(lines_.status());
  bad_rows_ = 0;
  day_ = 0;
  last_second_of_day_ = -1;
  return Outcome::Ok();
}

bool TableScanner::next(Row* row, RowReporter* reporter) {
  std::string_view line;
  std::string why;
  while (lines_.next(&line)) {
    int64_t seconds = 0;
    LineKind kind;
    if (lines_.tooLong()) {
      why = "a line of more than " + std::to_string(LineReader::kMaxLine) +
            " characters";
      kind = LineKind::kBad;
    } else {
      kind = parseRow(layout_, line, &seconds, values_.data(), &why, &fields_,
                      &scratch_);
    }
    if (kind == LineKind::kBlank) continue;
    if (kind == LineKind::kBad) {
      ++bad_rows_;
      if (reporter != nullptr) reporter->badRow(lines_.lineNumber(), why);
      continue;
    }
    if (layout_.kind == TableKind::kValtab) {
      if (last_second_of_day_ - seconds > kRolloverSeconds) ++day_;
      last_second_of_day_ = seconds;
      seconds += day_ * core::kSecondsPerDay;
    }
    row->seconds = seconds;
    row->values = values_.data();
    row->line_number = lines_.lineNumber();
    return true;
  }
  return false;
}

}  // namespace plot
