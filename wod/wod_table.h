// ORBTAB: the two walks over a capture (the channel list, then every WOD
// record), the column titles and terms from the coefficient file, and the
// delimited table of engineering values in time order without repeated
// seconds, closed by the counts of records processed, written and dropped.
#ifndef WOD_WOD_TABLE_H_
#define WOD_WOD_TABLE_H_

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/calib/coefficients.h"
#include "core/calib/table_text.h"
#include "core/capture/capture_stream.h"
#include "core/capture/damage_reporter.h"
#include "core/capture/spacecraft_clock.h"
#include "core/console/console.h"
#include "core/files/status.h"
#include "core/files/text_file.h"
#include "core/run/progress_line.h"
#include "core/run/prompted_run.h"
#include "wod/wod_frames.h"
#include "wod/wod_record_table.h"

namespace wod {

const core::Banner& orbtabBanner();

// One data column: the channel's title in its three forms and its terms.
struct ChannelColumn {
  std::string title;          // 20 characters, fewer for a short line
  std::string right_aligned;  // the title with its label pushed right
  std::string short_title;    // for the comma and tab headings
  core::ChannelTerms terms;
};

// From the coefficient line of `id`; without one, "EDAC" for 255 and
// "UNKNOWN" otherwise, and the raw sample as the value.
ChannelColumn channelColumn(const core::CoefficientTable& coefficients, int id);

// Line 3: "PACSAT WOD dump of channels: 0C 1F FF ". IDs above FF take as
// many hexadecimal digits as they need.
std::string channelIdLine(std::string_view satellite_name,
                          const WodChannelList& list);

std::string headingLine(core::FieldDelimiter delimiter,
                        const std::vector<ChannelColumn>& columns);

// ORBTAB's 20-character "MM/DD/YY    hh:mm:ss" (YY the year's last two
// digits). It is made for every record, and it is the text the duplicate
// test compares: the records come in time order, so the date part is made
// once a day and the time of day from a table of two-digit texts.
inline constexpr size_t kDateTimeLength = 20;
class DateTimeTexts {
 public:
  void format(int32_t seconds, char* text);

 private:
  int64_t day_ = INT64_MIN;  // whose date date_ holds
  char date_[8];             // MM/DD/YY
};

// Puts one row (without line end) at `at` and returns its end: the date
// and time from the 20-character text, then the value text of each of the
// `count` samples in its column's slots. Writes up to ValueSlots::kSlack
// bytes past the end.
char* putRow(core::FieldDelimiter delimiter, const char* date_time,
             const core::ValueSlots* columns, const uint8_t* samples,
             size_t count, char* at);

struct WodTableCounts {
  uint64_t processed = 0;
  uint64_t written = 0;
  uint64_t duplicates = 0;
};

// Writes the whole table of the sorted records, keeping only the first
// record of each date-time text; the first failed write, if any. The
// records done are told to `progress`, when given.
core::Status writeWodTable(core::TextWriter& output,
                           core::FieldDelimiter delimiter,
                           std::string_view satellite_name,
                           const WodChannelList& list,
                           const std::vector<ChannelColumn>& columns,
                           const WodRecordTable& table, WodTableCounts* counts,
                           core::ProgressLine* progress = nullptr);

// The whole ORBTAB run, from the log and banner to the log row. `args`
// excludes the program name.
core::Status runOrbtab(core::Console& console, core::ErrorLog& log,
                       const std::vector<std::string>& args);

}  // namespace wod

#endif  // WOD_WOD_TABLE_H_
