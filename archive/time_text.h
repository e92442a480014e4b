// Times as the archive's commands show and take them: ISO 8601 UTC.
#ifndef ARCHIVE_TIME_TEXT_H_
#define ARCHIVE_TIME_TEXT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace archive {

// "1992-04-19T11:40:00Z" (20 characters) at `out`.
void writeIsoTime(int64_t seconds, char* out);
std::string isoTime(int64_t seconds);

// "1992-04-19", "1992-04-19T11:40", "1992-04-19T11:40:00" with an
// optional "Z" (a space may stand for the "T"); seconds since 1970.
std::optional<int64_t> parseIsoTime(std::string_view text);

}  // namespace archive

#endif  // ARCHIVE_TIME_TEXT_H_
