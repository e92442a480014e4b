/*
 * Keeps one terminal line current: update() overwrites it in place and clear() wipes it if one is
 * showing.
 */
#include "archive/progress.h"

#include <cstdio>
#include <ostream>

namespace archive {

ProgressLine::ProgressLine(bool on, std::ostream& out, uint64_t files)
    : on_(on),
      out_(out),
      files_(files),
      start_(std::chrono::steady_clock::now()),
      last_(start_) {}

void ProgressLine::update(uint64_t files_done, uint64_t bytes,
                          uint64_t frames) {
  if (!on_) return;
  const auto now = std::chrono::steady_clock::now();
  // last_ begins equal to start_, so the first 100 ms show nothing unless files_done has reached
  // files_. That last count skips the wait, so the final totals are drawn.
  if (now - last_ < std::chrono::milliseconds(100) && files_done < files_) {
    return;
  }
  last_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  char line[160];
  // \x1b[K erases what a longer earlier line left behind.
  std::snprintf(
      line, sizeof line,
      "\rsatdb: %llu/%llu files, %.1f MB, %.2f M frames/s\x1b[K",
      static_cast<unsigned long long>(files_done),
      static_cast<unsigned long long>(files_), static_cast<double>(bytes) / 1e6,
      seconds > 0 ? static_cast<double>(frames) / seconds / 1e6 : 0.0);
  out_ << line << std::flush;
  shown_ = true;
}

void ProgressLine::clear() {
  if (!shown_) return;
  out_ << "\r\x1b[K" << std::flush;
  shown_ = false;
}

}  // namespace archive
