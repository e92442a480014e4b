// What long work shows while it runs, on row 25 of the full screen: what is
// being done and how far, as in
//
//   Reading PA920419.RAW  45%  180 of 400 MB
//   Sorting 12,000,000 WOD records
//   Writing PA920419.CSV  62%
//
// Work starts with begin() and ends with end(); nothing shows until it has
// run for a second, then the line is brought up to date at most ten times
// a second and only where that costs nothing per frame: at the block
// refills of the capture stream (it is the stream's observer) and every so
// many table rows. A new step (begin() while the line stands, announce())
// shows at once. end() gives row 25 back as it was.
//
// At each of those points it also serves what the terminal asked for (a
// resize, a continue after Ctrl-Z), on any console. Only a console that
// showsProgress() is shown anything, and only then is the clock read.
#ifndef CORE_RUN_PROGRESS_LINE_H_
#define CORE_RUN_PROGRESS_LINE_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/capture/capture_stream.h"

namespace core {

class Console;

// 1234567 as "1,234,567".
std::string groupedNumber(uint64_t n);

class ProgressLine : public ProgressObserver {
 public:
  // Milliseconds of a clock that never runs back.
  using Clock = std::function<int64_t()>;
  static int64_t monotonicMilliseconds();

  static constexpr int64_t kQuietMs = 1000;  // nothing shown before
  static constexpr int64_t kUpdateMs = 100;  // between two updates
  static constexpr uint64_t kRowsPerUpdate = uint64_t{1} << 16;

  enum class Doing { kReading, kWriting };

  explicit ProgressLine(Console& console, Clock clock = monotonicMilliseconds);
  ~ProgressLine() override { end(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // The work goes on by reading the capture `name`, or writing the table
  // `name`: how far is told by blockRead, or by rowsWritten. The first
  // call since end() starts the clock.
  void begin(Doing doing, std::string_view name);
  // "Reading NAME  45%  180 of 400 MB" (without a known size, "Reading
  // NAME  180 MB"), or "Writing NAME  62%" of the capture walked.
  void blockRead(uint64_t consumed, uint64_t size) override;
  // "Writing NAME  62%" of the rows; told every kRowsPerUpdate rows.
  void rowsWritten(uint64_t done, uint64_t total);
  // A step that tells nothing while it runs: `text` shows now when the
  // work has run for a second already, or `at_once`.
  void announce(std::string_view text, bool at_once);
  // The work is over: row 25 as it was, if anything was shown.
  void end();

 private:
  // Reads the clock: whether an update is due now.
  bool due();
  void show(std::string_view text);
  std::string label() const;

  Console& console_;
  Clock clock_;
  const bool enabled_;
  bool running_ = false;
  bool shown_ = false;
  int64_t start_ = 0;
  int64_t last_shown_ = 0;
  Doing doing_ = Doing::kReading;
  std::string name_;
};

}  // namespace core

#endif  // CORE_RUN_PROGRESS_LINE_H_
