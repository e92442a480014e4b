// The damage reports on the screen: each damaged frame counted and shown
// on its row (22 frame length, 23 corrupt data, 24 call sign).
#ifndef CORE_RUN_SCREEN_REPORTER_H_
#define CORE_RUN_SCREEN_REPORTER_H_

#include <string>
#include <string_view>

#include "core/capture/damage_reporter.h"

namespace core {

class Console;

// Screen rows of the damage reports, shared by all programs.
inline constexpr int kFrameLengthRow = 22;
inline constexpr int kCorruptDataRow = 23;
inline constexpr int kCallSignRow = 24;

// Counts, and shows each report on its row at column 1, where it replaces
// the one before: "File: NAME - Illegal Call Sign Error Logged".
class ScreenReporter : public CountingReporter {
 public:
  explicit ScreenReporter(Console& console) : console_(console) { makeLines(); }

  void startFile(std::string_view name) override;
  void report(Damage damage) override;

 private:
  void makeLines();

  Console& console_;
  // By Damage, the line of a report for the file taken up, made once.
  std::string lines_[3];
};

}  // namespace core

#endif  // CORE_RUN_SCREEN_REPORTER_H_
