// The end of VALTAB: the chosen channels converted to engineering units and
// written as a table with one row per TLM frame, and the order of a whole
// run from the banner to the log row.
//
// Channels above 70 (coefficient lines a frame cannot carry) read as raw 0,
// so their column shows the constant term.
#ifndef TLM_TELEMETRY_TABLE_H_
#define TLM_TELEMETRY_TABLE_H_

#include <array>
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

// Engineering values: column j (1..columns()) of frame f (1..complete
// frames of the frame table it was filled from, which must outlive it).
// A raw reading is one byte, so each column keeps the values of all 256
// readings, and a cell is looked up through the frame's raw value: the
// table costs the same for ten frames and for a million.
class EngineeringTable {
 public:
  using ColumnValues = std::array<double, 256>;

  // Held as doubles: a 6-byte real's 40-bit significand fits exactly.
  long double value(int column, int frame) const {
    return columns_[column].values[reading(column, frame)];
  }
  // The raw reading column j takes from frame f, or from a frame.
  int reading(int column, int frame) const {
    const int channel = columns_[column].channel;
    return channel > kMaxTlmChannel ? 0 : frames_->rawValue(channel, frame);
  }
  int reading(int column, const TlmFrame& frame) const {
    const int channel = columns_[column].channel;
    return channel > kMaxTlmChannel ? 0 : frame.raw_value[channel];
  }
  int channel(int column) const { return columns_[column].channel; }
  const ColumnValues& values(int column) const {
    return columns_[column].values;
  }
  int columns() const { return static_cast<int>(columns_.size()) - 1; }
  int frames() const {
    return frames_ == nullptr ? 0 : frames_->completeFrames();
  }

  // For convertToEngineering: the columns of `frames`, or of no table
  // (frames are then given one by one).
  void reset(const TlmFrameTable& frames);
  void reset();
  void addColumn(int channel, const core::ChannelTerms& terms);

 private:
  struct Column {
    int channel = 0;
    ColumnValues values{};
  };
  const TlmFrameTable* frames_ = nullptr;
  std::vector<Column> columns_ = std::vector<Column>(1);
};

// Entry j takes the terms of coefficient line selected[j] - 1.
ColumnCoefficients loadColumnCoefficients(
    const ChannelSelection& selection,
    const core::CoefficientTable& coefficients);

// Every chosen channel of every complete frame.
void convertToEngineering(const ChannelSelection& selection,
                          const core::CoefficientTable& coefficients,
                          const TlmFrameTable& frames, EngineeringTable* table);
// The same for frames that come one by one.
void convertToEngineering(const ChannelSelection& selection,
                          const core::CoefficientTable& coefficients,
                          EngineeringTable* table);

// Writes the table, closes it and appends the input file's log row. The
// titles come from the menu item texts, which are edited in place. The
// rows come from a second walk over the capture (rewound by the first,
// closed here), each written as its frame completes, so that no frame is
// held: memory stays the same for any size of capture. The second walk
// reports nothing; its damage was reported and counted in the first.
core::Status writeTelemetryTable(
    core::TextWriter& output, core::CaptureStream& capture,
    core::FieldDelimiter delimiter, const TlmReading& reading,
    const ChannelSelection& selection, MenuItems& items,
    const EngineeringTable& table, core::ErrorLog& log,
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
