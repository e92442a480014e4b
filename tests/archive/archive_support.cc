/*
 * Gives the archive tests their common steps: cutting captures into frames, opening and filling
 * archives, reading an export back and making coefficient files. Failures in opening or importing
 * are recorded as test failures, while a failed export comes back as text so that a test can
 * compare the message.
 */
#include "tests/archive/archive_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "tests/support/test_dirs.h"

namespace archive_test {

std::vector<std::string> kissFrames(const std::string& capture) {
  std::vector<std::string> frames;
  size_t start = 0;
  while (start < capture.size()) {
    size_t fend = capture.find('\xC0', start);
    // A last piece with no FEND after it still counts: C0 01 02 C0 03 gives the frames 01 02 and
    // 03. The start then moves past the end and stops the loop.
    if (fend == std::string::npos) fend = capture.size();
    if (fend > start) frames.push_back(capture.substr(start, fend - start));
    start = fend + 1;
  }
  return frames;
}

std::unique_ptr<archive::Store> openArchive(const std::string& path,
                                            archive::OpenMode mode) {
  std::unique_ptr<archive::Store> store;
  const archive::Outcome outcome = archive::openStore(path, mode, &store);
  // EXPECT lets the function go on and return the store, which ASSERT cannot do in a function with
  // a result.
  EXPECT_TRUE(outcome.ok()) << outcome.message();
  return store;
}

archive::ImportTotals importAll(const std::string& db,
                                const std::vector<std::string>& paths,
                                const std::string& station, int jobs) {
  auto store = openArchive(db);
  archive::ImportOptions options;
  options.quiet = true;
  options.station = station;
  options.jobs = jobs;
  archive::ImportTotals totals;
  std::ostringstream messages;
  const archive::Outcome outcome =
      archive::runImport(*store, paths, options, messages, &totals);
  EXPECT_TRUE(outcome.ok()) << outcome.message() << messages.str();
  return totals;
}

std::string exportText(archive::Store& store, archive::ExportRequest request,
                       const std::string& scratch_file) {
  // Overwrites whatever output the caller's request named.
  request.output = scratch_file;
  const archive::Outcome outcome = archive::exportFrames(store, request);
  if (!outcome.ok()) return "FAILED: " + outcome.message();
  std::string text = test_support::readFile(scratch_file);
  std::remove(scratch_file.c_str());
  return text;
}

std::string coefficientText(int lines) {
  std::string text;
  for (int k = 0; k < lines; ++k) {
    std::string label = std::to_string(k) + ":  Channel " + std::to_string(k);
    // Loading puts a blank in front of the first 16 lines only.
    label.resize(k < 16 ? 20 : 21, ' ');
    std::string constant = std::to_string(k);
    constant.resize(12, ' ');
    std::string linear = "0.5";
    linear.resize(12, ' ');
    text += label + constant + " " + linear + "0" + "\r\n";
  }
  return text;
}

}  // namespace archive_test
