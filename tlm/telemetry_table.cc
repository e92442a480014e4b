/*
 * Turns the telemetry of one capture into a text table and runs the whole program around it.
 * Conversion comes before any row is written: each chosen channel gets the values of its readings
 * worked out in advance, and a row then only looks up the frame's raw bytes and puts the matching
 * texts into a buffer. The run goes through the capture twice, because the satellite name from the
 * first walk selects the coefficients, and the user's choice and the table head must be settled
 * before rows can follow. Selections, columns and menu items are numbered from 1, coefficient
 * lines and channels from 0.
 */
#include "tlm/telemetry_table.h"

#include <cstring>
#include <string>

#include "core/capture/capture_stream.h"
#include "core/capture/damage_reporter.h"
#include "core/console/console.h"
#include "core/files/text_file.h"

namespace tlm {
namespace {

constexpr size_t kSpaceTitleStart = 6;  // 0-based: the 7th character
constexpr size_t kSpaceTitleLength = 16;
constexpr size_t kDelimitedTitleStart = 4;  // the 5th character
constexpr size_t kDelimitedTitleLength = 18;

}  // namespace

// Appends behind the unused entry 0, so the first call makes column 1 and the order of the calls
// fixes the column numbers.
void EngineeringTable::addColumn(int channel, const core::ChannelTerms& terms) {
  Column& column = columns_.emplace_back();
  column.channel = channel;
  column.values = core::readingValues(terms);
}

ColumnCoefficients columnTerms(const ChannelSelection& selection,
                               const core::CoefficientTable& coefficients) {
  ColumnCoefficients terms(selection.selection_count + 1);
  for (int j = 1; j <= selection.selection_count; ++j) {
    // Menu numbers start at 1 and the lines at 0, so item 5 reads lines[4]; a selected entry must
    // therefore be at least 1.
    terms[j] =
        core::readChannelTerms(coefficients.lines[selection.selected[j] - 1]);
  }
  return terms;
}

EngineeringTable convertToEngineering(
    const ChannelSelection& selection,
    const core::CoefficientTable& coefficients) {
  const ColumnCoefficients terms = columnTerms(selection, coefficients);
  EngineeringTable table;
  for (int j = 1; j <= selection.selection_count; ++j) {
    // The channel is stored as chosen, even beyond 70: item 80 gives channel 79, which cell()
    // later sends to cell 71, the one that stays 0.
    table.addColumn(selection.selected[j] - 1, terms[j]);
  }
  return table;
}

std::string justifyColumnTitle(std::string* text,
                               core::FieldDelimiter delimiter) {
  *text = core::rightJustifyLabel(*text);
  if (delimiter == core::FieldDelimiter::kSpace) {
    // A text of six characters or fewer has nothing at the title's place, and substr would throw
    // for a start past the end.
    return text->size() > kSpaceTitleStart
               ? text->substr(kSpaceTitleStart, kSpaceTitleLength)
               : std::string();
  }
  size_t deleted = 0;
  while (text->size() > kDelimitedTitleStart &&
         (*text)[kDelimitedTitleStart] == ' ') {
    text->erase(kDelimitedTitleStart, 1);
    ++deleted;
  }
  // Also keeps the subtraction below from wrapping: with 19 blanks erased, 18 - 19 would become a
  // huge unsigned count.
  if (text->size() <= kDelimitedTitleStart ||
      deleted >= kDelimitedTitleLength) {
    return std::string();
  }
  // The erased blanks come off the width, so the title ends where it would have in the justified
  // text: with 3 blanks gone, up to 15 characters are taken.
  return text->substr(kDelimitedTitleStart, kDelimitedTitleLength - deleted);
}

TelemetryTableWriter::TelemetryTableWriter(core::TextWriter& output,
                                           core::FieldDelimiter delimiter,
                                           const EngineeringTable& table)
    : output_(output), delimiter_(delimiter), rows_(output) {
  // The time, its two blanks, the values and the line end.
  row_bytes_ = 8 + 2 + core::ValueSlots::kSlack + 2;
  slots_.reserve(table.columns());
  for (int j = 1; j <= table.columns(); ++j) {
    slots_.emplace_back(delimiter, table.values(j));
    row_bytes_ += slots_.back().longestText();
    // One column with long texts sends every row through put() for all its columns; putShort()
    // serves only tables without any.
    long_texts_ = long_texts_ || slots_.back().hasLongTexts();
    cells_.push_back(table.cell(j));
  }
}

void TelemetryTableWriter::writeHead(const TlmReading& reading,
                                     const ChannelSelection& selection,
                                     MenuItems& items) {
  output_.writeLine(
      core::tableDateLine(reading.satellite_name, reading.time()));
  output_.writeLine(" ");
  output_.writeLine(" ");
  // Ten characters, as wide as the time and its two blanks in a space-aligned row.
  std::string titles = "Time (UTC)";
  for (int j = 1; j <= selection.selection_count; ++j) {
    // The delimiter leads each title, so an empty title still keeps its place in the line.
    if (delimiter_ != core::FieldDelimiter::kSpace) {
      titles += core::delimiterChar(delimiter_);
    }
    titles +=
        justifyColumnTitle(&items[selection.selected[j]].text, delimiter_);
  }
  output_.writeLine(titles);
  output_.writeLine(" ");
}

// `at` is the write position: each put returns where the next text starts, and endRow() gets the
// final one. row_bytes_ must cover the longest text of every column, as the row is reserved once
// at its start.
void TelemetryTableWriter::writeRow(const TlmFrame& frame) {
  char* at = rows_.startRow(row_bytes_);
  core::writeTimeOfDay(frame.seconds, at);
  at += 8;
  if (delimiter_ == core::FieldDelimiter::kSpace) {
    std::memset(at, ' ', 2);
    at += 2;
  }
  // In locals: the row's stores may alias anything else.
  const uint8_t* const raw = frame.raw_value.data();
  const core::ValueSlots* const slots = slots_.data();
  const size_t* const cells = cells_.data();
  const size_t columns = cells_.size();
  if (long_texts_) {
    for (size_t j = 0; j < columns; ++j) at = slots[j].put(raw[cells[j]], at);
  } else {
    for (size_t j = 0; j < columns; ++j) {
      at = slots[j].putShort(raw[cells[j]], at);
    }
  }
  rows_.endRow(at);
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

core::Status runValtab(core::Console& console, core::ErrorLog& log,
                       const std::vector<std::string>& args) {
  PickList pick_list;
  const uint8_t start_attribute = console.attribute();
  core::PromptedRun run(console, log, core::kLongHeaderCapacity);
  core::Status status = run.startWithDelimiterOption(valtabBanner(), args);
  if (!status.ok()) return status;

  TlmReading reading;
  status = run.firstWalk([&](core::CaptureStream& capture) {
    walkTlmFrames(capture, run.reporter(), reading);
  });
  if (!status.ok()) return status;
  // What follows waits for the user.
  run.endProgress();
  // Without a TLM frame there is no satellite to take coefficients for.
  if (reading.bodies_read == 0) {
    // Bodies count even when cut short, so a capture whose only TLM frame is incomplete goes on
    // and gives a table without rows.
    return run.abort(run.reporter().fileName() + " holds no TLM frame!");
  }

  core::CoefficientTable coefficients;
  status = run.loadCoefficients(reading.satellite_name, &coefficients);
  if (!status.ok()) return status;

  ChannelSelection selection;
  status = chooseProcessingOption(console, pick_list, coefficients,
                                  reading.satellite_name, start_attribute,
                                  &selection);
  if (!status.ok()) return run.stopWithEmptyOutput(status);

  const EngineeringTable table = convertToEngineering(selection, coefficients);
  TelemetryTableWriter writer(run.output(), run.delimiter(), table);
  // The head goes straight to the output while the rows pass through the writer's own buffer, so
  // it has to be written before the first row.
  writer.writeHead(reading, selection, pick_list.items);
  // The rows come from a second walk, each written as its frame completes,
  // so that no frame is held. It reports nothing: its damage was reported
  // and counted in the first.
  return run.finish([&](core::CaptureStream& capture) {
    run.beginWriting();
    core::CountingReporter quiet;
    TlmReading again;
    walkTlmFrames(capture, quiet, again,
                  [&](const TlmFrame& frame) { writer.writeRow(frame); });
    // Rows may still sit in the row buffer after the last frame; this passes them on to the
    // output.
    writer.finishRows();
  });
}

}  // namespace tlm
