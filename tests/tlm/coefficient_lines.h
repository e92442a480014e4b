// Coefficient files for the tests, written in the column layout the
// loader expects: the label field, then the constant, linear and quadratic
// terms at columns 22, 35 and 47 of the line as loaded.
#ifndef TESTS_TLM_COEFFICIENT_LINES_H_
#define TESTS_TLM_COEFFICIENT_LINES_H_

#include <cstdio>
#include <string>
#include <vector>

namespace tlm_test {

struct CoefficientLine {
  std::string label;  // e.g. "0:  Bus Volts"
  std::string constant, linear, quadratic;
};

inline std::string padded(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

// Line `index` of a file: the loader puts one space in front of lines 0 to
// 15, so their label field is one character shorter in the file.
inline std::string coefficientFileLine(size_t index,
                                       const CoefficientLine& line) {
  return padded(line.label, index < 16 ? 20 : 21) + padded(line.constant, 12) +
         " " + padded(line.linear, 12) + padded(line.quadratic, 12) + "Units";
}

inline std::string coefficientFile(const std::vector<CoefficientLine>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    text += coefficientFileLine(i, lines[i]) + "\r\n";
  }
  return text;
}

// The three channels most tests use.
inline std::vector<CoefficientLine> threeChannels() {
  return {{"0:  Bus Volts", "+0.000", "+0.5000", "0.000"},
          {"1:  Temp", "-1.5", "0", "0"},
          {"2:  Power", "+0.5", "+2.0", "0.01"}};
}

// Channels whose labels start with letters, for hotkeys: "A:  Chan A" ...
inline std::vector<CoefficientLine> letterChannels(int count) {
  std::vector<CoefficientLine> lines;
  for (int i = 0; i < count; ++i) {
    const char letter = static_cast<char>('A' + i);
    lines.push_back({std::string(1, letter) + ":  Chan " + letter,
                     std::to_string(i), "1", "0"});
  }
  return lines;
}

// Channels labelled in hex as the satellites' files are, "F:  Ch F" and
// from channel 16 on "10:  Ch 10", for long lists.
inline std::vector<CoefficientLine> hexChannels(int count) {
  std::vector<CoefficientLine> lines;
  for (int i = 0; i < count; ++i) {
    char n[16];
    std::snprintf(n, sizeof n, "%X", i);
    lines.push_back({std::string(n) + ":  Ch " + n, "0", "1", "0"});
  }
  return lines;
}

}  // namespace tlm_test

#endif  // TESTS_TLM_COEFFICIENT_LINES_H_
