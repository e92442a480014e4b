// The end of VALTAB: the chosen channels converted to engineering units and
// written as a table with one row per TLM frame, and the order of a whole
// run from the banner to the log row.
//
// Channels above 70 (coefficient lines a frame cannot carry) read as raw 0,
// so their column shows the constant term.
#ifndef TLM_TELEMETRY_TABLE_H_
#define TLM_TELEMETRY_TABLE_H_

#include <algorithm>
#include <string>
#include <vector>

#include "core/calib/coefficients.h"
#include "core/calib/table_text.h"
#include "core/files/status.h"
#include "core/run/prompted_run.h"
#include "tlm/channel_selection.h"
#include "tlm/pick_list.h"
#include "tlm/tlm_frames.h"

namespace core {
class Console;
class TextWriter;
}  // namespace core

namespace tlm {

// The terms of each selection entry, numbered like it (entry 0 unused).
using ColumnCoefficients = std::vector<core::ChannelTerms>;

// Entry j takes the terms of coefficient line selected[j] - 1.
ColumnCoefficients columnTerms(const ChannelSelection& selection,
                               const core::CoefficientTable& coefficients);

// The engineering values of columns 1..columns(), one per selection entry:
// a raw reading is one byte, so each column keeps the values of all 256
// readings, and a cell is looked up through the frame's raw value. The
// table costs the same for ten frames and for a million.
class EngineeringTable {
 public:
  // The raw reading column j takes from a frame.
  int reading(int column, const TlmFrame& frame) const {
    return frame.raw_value[cell(column)];
  }
  // The cell of TlmFrame::raw_value that column j reads.
  size_t cell(int column) const {
    return static_cast<size_t>(
        std::min(columns_[column].channel, kMaxTlmChannel + 1));
  }
  const core::ReadingValues& values(int column) const {
    return columns_[column].values;
  }
  int columns() const { return static_cast<int>(columns_.size()) - 1; }

  void addColumn(int channel, const core::ChannelTerms& terms);

 private:
  struct Column {
    int channel = 0;
    core::ReadingValues values{};
  };
  std::vector<Column> columns_ = std::vector<Column>(1);
};

// Every chosen channel, by columnTerms.
EngineeringTable convertToEngineering(
    const ChannelSelection& selection,
    const core::CoefficientTable& coefficients);

// The title of one column on line 4, made from the menu item text of its
// entry (for a delimited table without the delimiter). The text is
// right-justified in place and, for a delimited table, loses the blanks
// behind its 4th character, so that a channel picked twice takes its
// second title from the text the first one left.
std::string justifyColumnTitle(std::string* text,
                               core::FieldDelimiter delimiter);

// Writes the table: its head, then one row per frame as the frames come.
class TelemetryTableWriter {
 public:
  TelemetryTableWriter(core::TextWriter& output, core::FieldDelimiter delimiter,
                       const EngineeringTable& table);

  // Line 1 (the satellite and date of the last TLM frame), two blank lines,
  // the column titles from the item texts of the chosen entries (edited by
  // justifyColumnTitle) and a blank line.
  void writeHead(const TlmReading& reading, const ChannelSelection& selection,
                 MenuItems& items);
  // The frame's time and the value text of each column.
  void writeRow(const TlmFrame& frame);
  // Hands the rows written so far on to the output file.
  void finishRows() { rows_.flush(); }

 private:
  core::TextWriter& output_;
  core::FieldDelimiter delimiter_;
  std::vector<core::ValueSlots> slots_;  // by column, from entry 1
  std::vector<size_t> cells_;            // TlmFrame cell of each column
  bool long_texts_ = false;              // some column has them
  size_t row_bytes_;                     // at most, in the row buffer
  core::RowBuffer rows_;
};

// The whole VALTAB run; `args` are the command-line arguments after the
// program name.
core::Status runValtab(core::Console& console, core::ErrorLog& log,
                       const std::vector<std::string>& args);

const core::Banner& valtabBanner();

}  // namespace tlm

#endif  // TLM_TELEMETRY_TABLE_H_
