/*
 * Reads the monotonic and UTC clocks and formats UTC times through strftime.
 */
#include "recorder/clock.h"

#include <time.h>

namespace recorder {

int64_t RealClock::monotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

std::time_t RealClock::utcSeconds() { return std::time(nullptr); }

std::string utcText(std::time_t seconds, const char* format) {
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  // Text longer than 63 characters comes back empty, since strftime then returns 0.
  char text[64];
  return std::string(text, std::strftime(text, sizeof text, format, &parts));
}

}  // namespace recorder
