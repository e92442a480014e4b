// The fuzz targets of the files the programs read beside the captures:
// coefficient files and DOS names.
#include <fcntl.h>

#include <cmath>
#include <string>
#include <string_view>

#include "core/calib/coefficients.h"
#include "core/files/dos_files.h"
#include "fuzz/memory_file.h"
#include "fuzz/targets.h"

namespace fuzz {
namespace {

// Takes at most one leading minus, then digits, a point and exactly four digits; a text that
// starts with the point, such as .5000, fails.
bool isFixedPoint4(std::string_view text) {
  if (!text.empty() && text[0] == '-') text.remove_prefix(1);
  const size_t point = text.find('.');
  // For 12.5000 the point is at 2 and the size must be 2 + 5 = 7.
  if (point == 0 || point == std::string_view::npos ||
      text.size() != point + 5) {
    return false;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    if (i != point && (text[i] < '0' || text[i] > '9')) return false;
  }
  return true;
}

}  // namespace

// Gives the same bytes to the block reader, the whole-text parser and the parser fed byte by byte,
// whose lines must agree, then checks what each line yields. A broken property aborts the run
// through check, so the 0 at the end means all held.
int loadCoefficientFile(const uint8_t* data, size_t size) {
  static MemoryFile file("coefficients");
  file.fill("", data, size);
  // What loadCoefficients does once it has found the file.
  int fd;
  check(core::openRegularFile(file.path(), O_RDONLY, &fd).ok(), "open");
  core::CoefficientTable table;
  check(core::readCoefficientFile(fd, file.path(), &table).ok(), "read");
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check(table.lines == core::parseCoefficientText(bytes).lines,
        "the file read in blocks gives the lines of its whole text");
  // Without a byte 26 find gives npos and substr keeps the whole text, so the check holds for
  // those inputs too.
  check(
      table.lines ==
          core::parseCoefficientText(bytes.substr(0, bytes.find('\x1a'))).lines,
      "the text ends at a byte 26");
  core::CoefficientParser by_byte;
  for (size_t i = 0; i < bytes.size() && !by_byte.done(); ++i) {
    by_byte.add(bytes.substr(i, 1));
  }
  by_byte.end();
  check(by_byte.table().lines == table.lines,
        "a byte at a time gives the same lines");
  check(table.lineCount() <= core::kMaxCoefficientLines, "at most 101 lines");

  for (const std::string& line : table.lines) {
    check(line.size() <= core::kCoefficientLineLength, "at most 80 characters");
    for (size_t column :
         {core::kConstantColumn, core::kLinearColumn, core::kQuadraticColumn}) {
      check(std::isfinite(core::readTerm(line, column)), "terms are finite");
    }
    const core::ChannelTerms terms = core::readChannelTerms(line);
    // Both ends of the reading range and the two values around its middle.
    for (int raw : {0, 1, 2, 127, 128, 254, 255}) {
      check(
          isFixedPoint4(core::fixedPoint4(core::engineeringValue(terms, raw))),
          "values are written as [-]digits.dddd");
    }
    const std::string label = line.substr(0, core::kLabelLength);
    const std::string tidy = core::tidyLabel(label);
    // The 1 is added on the left because label may be empty, and its size() - 1 would wrap.
    check(tidy.size() + 1 >= label.size() && tidy.size() <= label.size(),
          "tidyLabel drops at most the 3rd character");
    check(core::rightJustifyLabel(tidy).size() == tidy.size(),
          "rightJustifyLabel keeps the length");
  }
  return 0;
}

// The input is a pattern, a NUL and a name; without a NUL it is all pattern and the name is empty.
int matchDosNames(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const size_t split = bytes.find('\0');
  const std::string_view pattern = bytes.substr(0, split);
  const std::string_view name = split == std::string_view::npos
                                    ? std::string_view()
                                    : bytes.substr(split + 1);

  const bool matches = core::matchesDosPattern(pattern, name);
  // These rules are asked of DOS names only; for other names the match above just has to return.
  if (core::isDosName(name)) {
    check(core::matchesDosPattern("*.*", name), "*.* matches every DOS name");
    check(core::matchesDosPattern("????????.???", name),
          "????????.??? matches every DOS name");
    check(core::matchesDosPattern(name, name), "a DOS name matches itself");
    std::string flipped(name);
    for (char& c : flipped) {
      // Swaps the case of ASCII letters and leaves other bytes, so pa1.Raw becomes PA1.rAW.
      if (c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 'a' + 'A');
      else if (c >= 'A' && c <= 'Z')
        c = static_cast<char>(c - 'A' + 'a');
    }
    check(core::matchesDosPattern(pattern, flipped) == matches,
          "letter case does not count");
  }
  // Must hold for any pattern bytes, so it stands outside the DOS name test.
  check(core::directoryPart(pattern).size() + core::namePart(pattern).size() ==
            pattern.size(),
        "directory and name parts make up the path");
  return 0;
}

}  // namespace fuzz
