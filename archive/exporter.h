// satdb export: the frames of one satellite and kind over a time range as
// CSV, TSV or JSON lines, streamed chunk by chunk, so that memory stays the
// same for any range.
//
// CSV: LF line ends; a header row, "Time (UTC)" and one column per channel
// under the title VALTAB's table gives it (TLM) or ORBTAB's short title
// (WOD); then a row per frame or WOD record, the time as
// 1992-04-19T11:40:00Z and each value as the programs write it (four
// decimals), an empty cell where the frame lacks the channel. Fields that
// hold the delimiter, a quote or a line end are quoted, quotes doubled.
// TSV: the same with tabs. JSON lines: per row
// {"time":"1992-04-19T11:40:00Z","TITLE":5.0020,...}, a channel the frame
// lacks left out; a title two columns share takes the channel's number in
// brackets ("UNKNOWN (0C)"), and the same channel twice its place ("#2"),
// as keys must be unique. STATUS: one column per status byte position,
// "Byte 1" on, each byte as two upper-case hexadecimal digits (in JSON a
// string).
// --raw: the raw readings in decimal instead of engineering values.
#ifndef ARCHIVE_EXPORTER_H_
#define ARCHIVE_EXPORTER_H_

#include <climits>
#include <cstdint>
#include <string>

#include "archive/store/store.h"

namespace archive {

enum class ExportFormat { kCsv, kTsv, kJsonLines };

struct ExportRequest {
  std::string satellite;
  Kind kind = Kind::kTlm;
  // Comma-separated channel numbers (TLM decimal, WOD hexadecimal, STATUS
  // byte positions from 1) or titles.
  std::string channels;
  bool channels_given = false;
  int64_t from = INT64_MIN;  // inclusive
  int64_t to = INT64_MAX;    // exclusive
  ExportFormat format = ExportFormat::kCsv;
  bool raw = false;
  std::string output = "-";  // a file, or "-" for standard output
};

Outcome exportFrames(Store& store, const ExportRequest& request);

}  // namespace archive

#endif  // ARCHIVE_EXPORTER_H_
