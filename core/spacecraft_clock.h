// The spacecraft clock: a signed 32-bit count of seconds since 1970-01-01
// 00:00:00 UTC, sent least significant byte first, and its calendar forms.
#ifndef CORE_SPACECRAFT_CLOCK_H_
#define CORE_SPACECRAFT_CLOCK_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace core {

class CaptureStream;

struct SpacecraftTime {
  int32_t seconds = 0;
  int year = 0;  // full year, 1901 to 2038
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// Reads the four bytes of a time field at the cursor, each unescaped; the
// cursor ends on the byte after the field. No FEND or length test inside.
int32_t readTimeField(CaptureStream& stream);
// The same; false when the capture ends inside the field, whose count then
// holds bytes the capture does not have.
bool readTimeField(CaptureStream& stream, int32_t* seconds);

// The source and the time of a TLM or STATUS frame, at the start of its
// body: the satellite name from character `name_start` of the header text
// (satelliteNameFrom) and the time field at the cursor. False, and nothing
// set, when the capture ends inside the time field: a name and date made of
// bytes the capture does not hold would be wrong.
bool readFrameStamp(CaptureStream& stream, size_t name_start,
                    std::string* satellite_name, SpacecraftTime* time);

// Counts from 0 up by the cumulative-day tables (a year divisible by 4 is a
// leap year, exact for 1970..2038); negative counts give the true UTC date
// before 1970, down to 1901-12-13 20:45:52.
SpacecraftTime toCalendar(int32_t seconds);

// "07" for 7: the two-character text parts.
std::string twoDigits(int value);
// "hh:mm:ss" (VALTAB, FLAGDUMP).
std::string timeOfDayText(const SpacecraftTime& t);
// First line of the VALTAB and FLAGDUMP tables: the satellite, five
// blanks, M/D/YYYY without fill, five blanks, "UTC".
std::string tableDateLine(const std::string& satellite_name,
                          const SpacecraftTime& date);

}  // namespace core

#endif  // CORE_SPACECRAFT_CLOCK_H_
