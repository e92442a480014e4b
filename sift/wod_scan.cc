/*
 * Goes through the captures of the current directory one by one, searches each for a WOD channel
 * frame and, where one turns up, has the capture copied into the WOD tree. One stream, reporter,
 * tree and set of summaries serve the whole run: runOrbsift owns them and lends them to siftFile
 * for every name, so summary lines gather over all captures and reach disk only after the last
 * one. A failed status from a capture ends the run before any summary file is written.
 */
#include "sift/wod_scan.h"

#include "core/capture/capture_stream.h"
#include "core/capture/damage_reporter.h"
#include "core/capture/frame_header.h"
#include "core/console/clear_rows.h"
#include "core/console/console.h"
#include "core/files/dos_files.h"
#include "core/files/file_scan.h"
#include "core/run/screen_reporter.h"
#include "sift/wod_filing.h"
#include "wod/wod_frames.h"

namespace sift {
namespace {

constexpr int kProcessingRow = 21;

}  // namespace

core::Status siftFile(core::Console& console, core::CaptureStream& stream,
                      core::ProgressLine& progress,
                      core::ScreenReporter& reporter, core::ErrorLog& log,
                      const std::string& name, WodTree& tree,
                      WodSummaries& summaries) {
  reporter.startFile(name);
  // The call sign row also carries the filing messages written below, so without this a message
  // about one capture would still stand beside the next.
  core::clearRows(console, {core::kFrameLengthRow, core::kCorruptDataRow,
                            core::kCallSignRow});
  core::Status status = stream.open(name);
  if (!status.ok()) return status;
  console.moveTo(kProcessingRow, 1);
  console.write("Processing File: ");
  console.clearToEndOfLine();
  console.writeLine(name);

  progress.begin(core::ProgressLine::Doing::kReading, name);
  const wod::WodChannelFinding finding =
      wod::findFirstWodChannelFrame(stream, reporter);
  progress.end();
  // A read failure also ends the search, so the stream's status is looked at before the finding is
  // believed.
  if (!stream.status().ok()) return stream.status();
  if (finding.wod_found) {
    Filing filing;
    status = fileCapture(stream, name, finding.satellite_name, finding.list,
                         tree, summaries, &filing);
    if (!status.ok()) return status;
    if (filing == Filing::kNoDirectory) {
      console.writeLineAt(core::kCallSignRow, "File: " + name +
                                                  " - No WOD directory for " +
                                                  finding.satellite_name);
    } else if (filing == Filing::kSummaryName) {
      console.writeLineAt(core::kCallSignRow,
                          "File: " + name +
                              " - Named like a summary file, "
                              "not copied");
    }
  }
  // Closed only now because fileCapture copies from the open stream.
  status = stream.close();
  if (!status.ok()) return status;
  // The row is written with or without WOD, and also when the capture had no place in the tree;
  // the early returns above leave none.
  return core::appendLogRow(log, name, reporter.counts());
}

const core::Banner& orbsiftBanner() {
  static const core::Banner banner = {
      "ORBSIFT      Version 1.1",
      "04/18/92",
      {"ORBSIFT.EXE identifies MicroSat telemetry files that contain Whole "
       "Orbit Data",
       "(WOD).  It copies these files, along with a summary listing of WOD "
       "telemetry",
       "channel information, to a directory named after the appropriate "
       "satellite.  The",
       "telemetry data files must be named according to the AMSAT-NA telemetry "
       "file",
       "naming standard and must contain the raw data in KISS format."},
  };
  return banner;
}

core::Status runOrbsift(core::Console& console, core::ErrorLog& log,
                        const std::vector<std::string>& args) {
  core::CaptureStream stream(core::kShortHeaderCapacity);
  core::ProgressLine progress(console);
  // Set once, since the same stream is reopened for each capture.
  stream.setProgressObserver(&progress);
  core::ScreenReporter reporter(console);
  console.clearScreen();
  const std::string extension = core::searchExtension(args, "??R");
  WodSummaries summaries;
  WodTree tree;
  core::showBanner(console, orbsiftBanner(), true);
  makeWodTree(console);
  // The directories are made before this, so they remain even when the log cannot be opened and
  // the run stops here.
  core::Status status = core::openErrorLog(log);
  if (!status.ok()) return status;

  const core::DirectoryIndex here("");
  for (const std::string& name : core::scanDirectory(here, extension)) {
    status = siftFile(console, stream, progress, reporter, log, name, tree,
                      summaries);
    if (!status.ok()) return status;
  }
  return writeSummaries(summaries, tree);
}

}  // namespace sift
