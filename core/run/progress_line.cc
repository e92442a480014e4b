/*
 * Turns the counts of long work into a progress text on the console. begin() sets the wording and,
 * for the first step, the start time; blockRead and rowsWritten then serve terminal events, ask
 * due() whether the text may change, and build it from label() and an amount. announce() passes
 * its own text and skips the limit on updates. running_ and shown_ carry the state between calls,
 * and end() clears both so that the next begin() times anew.
 */
#include "core/run/progress_line.h"

#include <time.h>

#include <algorithm>
#include <utility>

#include "core/console/console.h"

namespace core {
namespace {

constexpr uint64_t kMegabyte = 1000000;

// Both callers rule out a zero total first, as the division needs. The cap holds the result at 100
// when done passes total.
uint64_t percent(uint64_t done, uint64_t total) {
  return std::min<uint64_t>(100, done * 100 / total);
}

// Whole megabytes, or tenths below 10 MB.
std::string megabytes(uint64_t bytes, bool tenths) {
  if (!tenths) return std::to_string(bytes / kMegabyte);
  // Cut, not rounded: 4,560,000 bytes are 45 tenths, shown as 4.5.
  const uint64_t in_tenths = bytes / (kMegabyte / 10);
  return std::to_string(in_tenths / 10) + "." + std::to_string(in_tenths % 10);
}

}  // namespace

std::string groupedNumber(uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where the digits left are a multiple of three: 1234567 gets one at i = 1 (six
    // left) and at i = 4 (three left).
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

int64_t ProgressLine::monotonicMilliseconds() {
  // The coarse clock is read without a system call; its ticks of a few
  // milliseconds are fine enough for a tenth of a second.
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

ProgressLine::ProgressLine(Console& console, Clock clock)
    : console_(console),
      clock_(std::move(clock)),
      enabled_(console.showsProgress()) {}

void ProgressLine::begin(Doing doing, std::string_view name) {
  doing_ = doing;
  name_ = name;
  if (!enabled_) return;
  if (!running_) {
    running_ = true;
    // Taken once until end(), so a later step does not wait out the quiet second again.
    start_ = clock_();
  } else if (shown_) {
    last_shown_ = clock_();
    show(label() + "  0%");
  }
}

void ProgressLine::blockRead(uint64_t consumed, uint64_t size) {
  console_.pollTerminalEvents();
  if (!due()) return;
  std::string text = label();
  if (size == 0) {
    text += "  " + megabytes(consumed, false) + " MB";
  } else {
    text += "  " + std::to_string(percent(consumed, size)) + "%";
    if (doing_ == Doing::kReading) {
      const bool tenths = size < 10 * kMegabyte;
      text += "  " + megabytes(consumed, tenths) + " of " +
              megabytes(size, tenths) + " MB";
    }
  }
  show(text);
}

void ProgressLine::rowsWritten(uint64_t done, uint64_t total) {
  console_.pollTerminalEvents();
  if (total == 0 || !due()) return;
  show(label() + "  " + std::to_string(percent(done, total)) + "%");
}

void ProgressLine::announce(std::string_view text, bool at_once) {
  if (!enabled_ || !running_) return;
  const int64_t now = clock_();
  if (!at_once && now - start_ < kQuietMs) return;
  last_shown_ = now;
  show(text);
}

void ProgressLine::end() {
  if (shown_) console_.showProgress("");
  shown_ = false;
  running_ = false;
}

// A true answer also stamps last_shown_, so the caller must go on to show a text.
bool ProgressLine::due() {
  if (!enabled_ || !running_) return false;
  const int64_t now = clock_();
  if (now - start_ < kQuietMs) return false;
  if (shown_ && now - last_shown_ < kUpdateMs) return false;
  last_shown_ = now;
  return true;
}

void ProgressLine::show(std::string_view text) {
  console_.showProgress(text);
  shown_ = true;
}

std::string ProgressLine::label() const {
  return (doing_ == Doing::kReading ? "Reading " : "Writing ") + name_;
}

}  // namespace core
