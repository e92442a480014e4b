#include "core/run/screen_reporter.h"

#include "core/console/console.h"

namespace core {
namespace {

struct ReportLine {
  int row;
  const char* text;  // after "File: " and the name
};

// By Damage. The corrupt-data text has no " - ", as it always had.
constexpr ReportLine kReportLines[] = {
    {kCorruptDataRow, "Corrupt Data Error Logged"},
    {kFrameLengthRow, " - Frame Length Overflow Error Logged"},
    {kCallSignRow, " - Illegal Call Sign Error Logged"},
};

}  // namespace

void ScreenReporter::startFile(std::string_view name) {
  CountingReporter::startFile(name);
  makeLines();
}

void ScreenReporter::makeLines() {
  for (int d = 0; d < 3; ++d) {
    lines_[d] = "File: " + fileName() + kReportLines[d].text;
  }
}

void ScreenReporter::report(Damage damage) {
  CountingReporter::report(damage);
  const int d = static_cast<int>(damage);
  console_.writeLineAt(kReportLines[d].row, lines_[d]);
}

}  // namespace core
