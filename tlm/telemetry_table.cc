#include "tlm/telemetry_table.h"

#include <string>

#include "core/capture_stream.h"
#include "core/console.h"
#include "core/frame_header.h"
#include "core/null_console.h"
#include "core/text_file.h"

namespace tlm {
namespace {

constexpr size_t kSpaceTitleStart = 6;  // 0-based: the 7th character
constexpr size_t kSpaceTitleLength = 16;
constexpr size_t kDelimitedTitleStart = 4;  // the 5th character
constexpr size_t kDelimitedTitleLength = 18;
constexpr size_t kSpaceValueWidth = 16;

// The text of every raw reading of one column, ready to append to a row:
// each column costs 256 conversions, however many frames there are.
using ColumnTexts = std::array<std::string, 256>;

void fillColumnTexts(const EngineeringTable::ColumnValues& values,
                     core::FieldDelimiter delimiter, ColumnTexts* texts) {
  for (size_t raw = 0; raw < values.size(); ++raw) {
    const std::string fixed = core::fixedPoint4(values[raw]);
    (*texts)[raw] = delimiter == core::FieldDelimiter::kSpace
                        ? core::rightAligned(fixed, kSpaceValueWidth)
                        : core::delimiterChar(delimiter) + fixed;
  }
}

}  // namespace

void EngineeringTable::reset(const TlmFrameTable& frames) {
  frames_ = &frames;
  columns_.resize(1);
}

void EngineeringTable::reset() {
  frames_ = nullptr;
  columns_.resize(1);
}

void EngineeringTable::addColumn(int channel, const core::ChannelTerms& terms) {
  Column& column = columns_.emplace_back();
  column.channel = channel;
  for (size_t raw = 0; raw < column.values.size(); ++raw) {
    column.values[raw] = static_cast<double>(
        core::engineeringValue(terms, static_cast<int>(raw)));
  }
}

ColumnCoefficients loadColumnCoefficients(
    const ChannelSelection& selection,
    const core::CoefficientTable& coefficients) {
  ColumnCoefficients terms(selection.selection_count + 1);
  for (int j = 1; j <= selection.selection_count; ++j) {
    terms[j] =
        core::readChannelTerms(coefficients.lines[selection.selected[j] - 1]);
  }
  return terms;
}

namespace {

void addColumns(const ChannelSelection& selection,
                const core::CoefficientTable& coefficients,
                EngineeringTable* table) {
  const ColumnCoefficients terms =
      loadColumnCoefficients(selection, coefficients);
  for (int j = 1; j <= selection.selection_count; ++j) {
    table->addColumn(selection.selected[j] - 1, terms[j]);
  }
}

}  // namespace

void convertToEngineering(const ChannelSelection& selection,
                          const core::CoefficientTable& coefficients,
                          EngineeringTable* table) {
  table->reset();
  addColumns(selection, coefficients, table);
}

void convertToEngineering(const ChannelSelection& selection,
                          const core::CoefficientTable& coefficients,
                          const TlmFrameTable& frames,
                          EngineeringTable* table) {
  table->reset(frames);
  addColumns(selection, coefficients, table);
}

std::string columnTitle(std::string& text, core::FieldDelimiter delimiter) {
  text = core::rightJustifyLabel(text);
  if (delimiter == core::FieldDelimiter::kSpace) {
    return text.size() > kSpaceTitleStart
               ? text.substr(kSpaceTitleStart, kSpaceTitleLength)
               : std::string();
  }
  size_t deleted = 0;
  while (text.size() > kDelimitedTitleStart &&
         text[kDelimitedTitleStart] == ' ') {
    text.erase(kDelimitedTitleStart, 1);
    ++deleted;
  }
  if (text.size() <= kDelimitedTitleStart || deleted >= kDelimitedTitleLength) {
    return std::string();
  }
  return text.substr(kDelimitedTitleStart, kDelimitedTitleLength - deleted);
}

core::Status writeTelemetryTable(
    core::TextWriter& output, core::CaptureStream& capture,
    core::FieldDelimiter delimiter, const TlmReading& reading,
    const ChannelSelection& selection, MenuItems& items,
    const EngineeringTable& table, core::ErrorLog& log,
    const core::DamageReporter& reporter) {
  output.writeLine(core::tableDateLine(reading.satellite_name, reading.time));
  output.writeLine(" ");
  output.writeLine(" ");
  const int columns = selection.selection_count;
  std::string row = "Time (UTC)";
  for (int j = 1; j <= columns; ++j) {
    if (delimiter != core::FieldDelimiter::kSpace) {
      row += core::delimiterChar(delimiter);
    }
    row += columnTitle(items[selection.selected[j]].text, delimiter);
  }
  output.writeLine(row);
  output.writeLine(" ");

  std::vector<ColumnTexts> texts(columns + 1);
  for (int j = 1; j <= columns; ++j) {
    fillColumnTexts(table.values(j), delimiter, &texts[j]);
  }
  const char* time_gap = delimiter == core::FieldDelimiter::kSpace ? "  " : "";
  TlmFrameTable frames([&](const TlmFrame& frame) {
    row.assign(frame.frame_time.data(), frame.frame_time.size());
    row += time_gap;
    for (int j = 1; j <= columns; ++j) row += texts[j][table.reading(j, frame)];
    output.writeLine(row);
  });
  core::NullConsole quiet;
  core::DamageReporter unseen(quiet);
  TlmReading again;
  walkTlmFrames(capture, unseen, again, &frames);
  core::Status status = capture.close();
  if (!status.ok()) return status;
  status = output.close();
  if (!status.ok()) return status;
  return core::appendLogRow(log, reporter.fileName(), reporter.counts());
}

const core::Banner& valtabBanner() {
  static const core::Banner banner = {
      "VALTAB       Version 1.10",
      "04/17/92",
      {"VALTAB.EXE reads data from a raw binary KISS formatted Microsat "
       "telemetry data",
       "file.  It allows you to select either all telemetry parameters or up "
       "to 16",
       "parameters of interest, converts the data into engineering units, and "
       "saves it",
       "to an ASCII file.  This file may be imported into a spreadsheet "
       "program, dumped",
       "to a printer, or dumped to the screen for further analysis and/or "
       "plotting."},
  };
  return banner;
}

namespace {

// Without a TLM frame there is no satellite to take coefficients for.
core::Status noTlmStop(core::Console& console, core::TextWriter& output,
                       const std::string& file_name) {
  console.clearScreen();
  console.moveTo(20, 1);
  console.bell();
  console.writeLine(file_name + " holds no TLM frame!");
  console.endLine();
  console.bell();
  console.writeLine("Program Aborted!");
  return core::stopWithEmptyOutput(output, core::Status::OwnStop());
}

}  // namespace

core::Status runValtab(core::Console& console, core::ErrorLog& log,
                       const std::vector<std::string>& args) {
  PickList pick_list;
  const uint8_t start_attribute = console.attribute();
  core::CaptureStream stream(core::kLongHeaderCapacity);

  core::DamageReporter reporter(console);
  core::TextWriter output;
  core::RunFiles files;
  core::FieldDelimiter delimiter = core::FieldDelimiter::kSpace;
  core::Status status =
      core::startPromptedRun(console, log, valtabBanner(), &args, reporter,
                             stream, output, &delimiter, &files);
  if (!status.ok()) return status;

  TlmReading reading;
  status = walkTlmFrames(stream, reporter, reading, nullptr);
  if (!status.ok()) return status;
  if (reading.bodies_read == 0) {
    return noTlmStop(console, output, reporter.fileName());
  }

  core::CoefficientTable coefficients;
  status =
      core::loadCoefficients(console, reading.satellite_name, &coefficients);
  if (!status.ok()) return core::stopWithEmptyOutput(output, status);

  ChannelSelection selection;
  status = chooseProcessingOption(console, pick_list, coefficients,
                                  reading.satellite_name, start_attribute,
                                  &selection);
  if (!status.ok()) return core::stopWithEmptyOutput(output, status);

  EngineeringTable table;
  convertToEngineering(selection, coefficients, &table);
  return writeTelemetryTable(output, stream, delimiter, reading, selection,
                             pick_list.items, table, log, reporter);
}

}  // namespace tlm
