// satdb passes: the satellite's passes over the stations, made from the
// receptions' TLM and STATUS time ranges: ranges that overlap or lie less
// than kPassGap apart are one pass. WOD is left out: its records carry
// times from the whole orbit, not from the pass.
#ifndef ARCHIVE_PASSES_H_
#define ARCHIVE_PASSES_H_

#include <cstdint>
#include <optional>
#include <string>

#include "archive/store/store.h"

namespace archive {

inline constexpr int64_t kPassGap = 600;  // seconds

// One line per pass meeting [from, to): begin, end, distinct frames,
// stations, after a heading; satellites in name order unless one is named.
Outcome listPasses(Store& store, const std::optional<std::string>& satellite,
                   int64_t from, int64_t to, std::string* out);

}  // namespace archive

#endif  // ARCHIVE_PASSES_H_
