// The spacecraft clock: a signed 32-bit count of seconds since 1970-01-01
// 00:00:00 UTC, sent least significant byte first, and its calendar forms.
#ifndef CORE_CAPTURE_SPACECRAFT_CLOCK_H_
#define CORE_CAPTURE_SPACECRAFT_CLOCK_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/capture/capture_stream.h"
#include "core/capture/frame_header.h"

namespace core {

struct SpacecraftTime {
  int32_t seconds = 0;
  int year = 0;  // full year, 1901 to 2038
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// Reads the four bytes of a time field from `p` in a frame's bytes, each
// unescaped, into *seconds; returns the position after the field. No FEND
// or length test inside. *last tells where the field's last byte began:
// the field is whole when that lies before the end of the capture.
inline const uint8_t* readTimeField(const uint8_t* p, int32_t* seconds,
                                    const uint8_t** last) {
  uint32_t word;
  std::memcpy(&word, p, 4);
  // Most fields hold no FESC: a zero byte of word ^ FESC x 4 marks one.
  const uint32_t fesc = word ^ 0x01010101u * kFesc;
  if (((fesc - 0x01010101u) & ~fesc & 0x80808080u) == 0) {
    *seconds = static_cast<int32_t>(word);
    *last = p + 3;
    return p + 4;
  }
  uint32_t count = 0;
  for (int i = 0; i < 4; ++i) {
    *last = p;
    uint8_t byte;
    p = takeDataByte(p, &byte);
    count |= static_cast<uint32_t>(byte) << (8 * i);
  }
  *seconds = static_cast<int32_t>(count);
  return p;
}
// The same at the cursor, which ends on the byte after the field; false
// when the capture ends inside the field, whose count then holds bytes the
// capture does not have.
inline bool readTimeField(CaptureStream& stream, int32_t* seconds) {
  const FrameBytes bytes = stream.frameBytes();
  const uint8_t* last;
  const uint8_t* after = readTimeField(bytes.at, seconds, &last);
  stream.moveTo(after < bytes.end ? after : bytes.end);
  return last < bytes.end;
}

// The source and the time of a TLM or STATUS frame, at the start of its
// body: the satellite name from character `name_start` of the header text
// (satelliteNameFrom) and the time field at the cursor. False, and nothing
// set, when the capture ends inside the time field: a name and date made of
// bytes the capture does not hold would be wrong.
inline bool readFrameStamp(CaptureStream& stream, size_t name_start,
                           std::string* satellite_name, int32_t* seconds) {
  int32_t count;
  if (!readTimeField(stream, &count)) return false;
  keepSatelliteName(stream.header(), name_start, satellite_name);
  *seconds = count;
  return true;
}

// Counts from 0 up by the cumulative-day tables (a year divisible by 4 is a
// leap year, exact for 1970..2038); negative counts give the true UTC date
// before 1970, down to 1901-12-13 20:45:52.
SpacecraftTime toCalendar(int32_t seconds);

// The seconds of a count since its day began (0 to 86399), before 1970
// too.
inline int32_t secondsOfDay(int32_t seconds) {
  const int32_t rest = seconds % 86400;
  return rest < 0 ? rest + 86400 : rest;
}
// The days of a count since 1970-01-01 (negative before), rounded down;
// no step passes below the earliest count.
inline int32_t dayNumber(int32_t seconds) {
  return seconds / 86400 - (seconds % 86400 < 0 ? 1 : 0);
}

// "07" for 7: the two-character text parts.
std::string twoDigits(int value);
// The two characters of 0 to 99, the first in the low byte.
inline constexpr std::array<uint16_t, 100> kTwoDigitTexts = [] {
  std::array<uint16_t, 100> texts{};
  for (int i = 0; i < 100; ++i) {
    texts[i] = static_cast<uint16_t>(('0' + i / 10) | ('0' + i % 10) << 8);
  }
  return texts;
}();
// "hh:mm:ss" of the count's time of day into the 8 characters at `at`
// (VALTAB, FLAGDUMP).
inline void writeTimeOfDay(int32_t seconds, char* at) {
  const int32_t of_day = secondsOfDay(seconds);
  const uint64_t text =
      uint64_t{kTwoDigitTexts[of_day / 3600]} | uint64_t{':'} << 16 |
      uint64_t{kTwoDigitTexts[of_day / 60 % 60]} << 24 | uint64_t{':'} << 40 |
      uint64_t{kTwoDigitTexts[of_day % 60]} << 48;
  std::memcpy(at, &text, 8);
}
// First line of the VALTAB and FLAGDUMP tables: the satellite, five
// blanks, M/D/YYYY without fill, five blanks, "UTC".
std::string tableDateLine(const std::string& satellite_name,
                          const SpacecraftTime& date);

}  // namespace core

#endif  // CORE_CAPTURE_SPACECRAFT_CLOCK_H_
