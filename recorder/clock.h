// The recorder's sense of time: a monotonic count of milliseconds for the
// gap and the reconnect pauses, and the host's UTC clock for file names and
// log lines. Tests drive a fake one, so that a three-minute gap never takes
// three minutes.
#ifndef RECORDER_CLOCK_H_
#define RECORDER_CLOCK_H_

#include <cstdint>
#include <ctime>
#include <string>

namespace recorder {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds from an arbitrary start; never goes back.
  virtual int64_t monotonicMs() = 0;
  // Seconds since 1970-01-01 00:00:00 UTC.
  virtual std::time_t utcSeconds() = 0;
  // A descriptor that becomes readable when the time was moved on from
  // outside, so that a wait on the real clock ends; -1 for the real clock.
  // The waiter drains it.
  virtual int wakeFd() { return -1; }
};

class RealClock : public Clock {
 public:
  int64_t monotonicMs() override;
  std::time_t utcSeconds() override;
};

// `seconds` in UTC as strftime's `format` writes it.
std::string utcText(std::time_t seconds, const char* format);
// "2026-12-31T16:05:09Z", the stamp of every log line.
inline std::string utcStamp(std::time_t seconds) {
  return utcText(seconds, "%Y-%m-%dT%H:%M:%SZ");
}

}  // namespace recorder

#endif  // RECORDER_CLOCK_H_
