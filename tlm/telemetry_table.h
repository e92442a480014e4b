// The end of VALTAB: the chosen channels converted to engineering units and
// written as a table with one row per TLM frame, and the order of a whole
// run from the banner to the log row.
//
// Channels above 70 (coefficient lines a frame cannot carry) read as raw 0,
// so their column shows the constant term.
#ifndef TLM_TELEMETRY_TABLE_H_
#define TLM_TELEMETRY_TABLE_H_

#include <string>
#include <vector>

#include "core/coefficients.h"
#include "core/error_log.h"
#include "core/status.h"
#include "tlm/channel_selection.h"
#include "tlm/pick_list.h"
#include "tlm/tlm_frames.h"

namespace core {
class Console;
class DamageReporter;
class TextWriter;
}  // namespace core

namespace tlm {

// The terms of each selection entry, numbered like it (entry 0 unused).
using ColumnCoefficients = std::vector<core::ChannelTerms>;

// Engineering values: column j (1..selection count) of frame f
// (1..complete frames). Held as doubles: a 6-byte real's 40-bit
// significand fits a double exactly.
class EngineeringTable {
 public:
  // One block for the whole run; earlier values are dropped.
  void reset(int columns, int frames);
  double value(int column, int frame) const {
    return values_[static_cast<size_t>(frame - 1) * columns_ + (column - 1)];
  }
  void set(int column, int frame, long double value) {
    values_[static_cast<size_t>(frame - 1) * columns_ + (column - 1)] =
        static_cast<double>(value);
  }
  int columns() const { return columns_; }
  int frames() const { return frames_; }

 private:
  std::vector<double> values_;
  int columns_ = 0;
  int frames_ = 0;
};

// Entry j takes the terms of coefficient line selected[j] - 1.
ColumnCoefficients loadColumnCoefficients(
    const ChannelSelection& selection,
    const core::CoefficientTable& coefficients);

// Every chosen channel of every complete frame.
void convertToEngineering(const ChannelSelection& selection,
                          const core::CoefficientTable& coefficients,
                          const TlmFrameTable& frames, EngineeringTable* table);

// Writes the table, closes it and appends the input file's log row. The
// titles come from the menu item texts, which are edited in place.
core::Status writeTelemetryTable(core::TextWriter& output,
                                 core::FieldDelimiter delimiter,
                                 const TlmReading& reading,
                                 const TlmFrameTable& frames,
                                 const ChannelSelection& selection,
                                 MenuItems& items,
                                 const EngineeringTable& table,
                                 core::ErrorLog& log,
                                 const core::DamageReporter& reporter);

// The column title of one selection entry, as written on line 4 (for a
// delimited table without its delimiter). Edits `text` in place.
std::string columnTitle(std::string& text, core::FieldDelimiter delimiter);

// The whole VALTAB run; `args` are the command-line arguments after the
// program name.
core::Status runValtab(core::Console& console, core::ErrorLog& log,
                       const std::vector<std::string>& args);

const core::Banner& valtabBanner();

}  // namespace tlm

#endif  // TLM_TELEMETRY_TABLE_H_
