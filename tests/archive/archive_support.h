// Helpers of the archive tests: captures split into their KISS frames,
// archives opened in scratch directories, and exports read back as text.
#ifndef TESTS_ARCHIVE_ARCHIVE_SUPPORT_H_
#define TESTS_ARCHIVE_ARCHIVE_SUPPORT_H_

#include <memory>
#include <string>
#include <vector>

#include "archive/exporter.h"
#include "archive/importer.h"
#include "archive/store/store.h"

namespace archive_test {

// The frames of a capture: the bytes between FENDs, empty pieces left out.
std::vector<std::string> kissFrames(const std::string& capture);

std::unique_ptr<archive::Store> openArchive(
    const std::string& path,
    archive::OpenMode mode = archive::OpenMode::kWrite);

// Imports `paths` quietly into the archive `db` (made when missing) with
// the library, as `satdb import` would; a failure fails the test.
archive::ImportTotals importAll(const std::string& db,
                                const std::vector<std::string>& paths,
                                const std::string& station = "W1AW",
                                int jobs = 2);

// The export's text, or "FAILED: message".
std::string exportText(archive::Store& store, archive::ExportRequest request,
                       const std::string& scratch_file);

// A coefficient file of `lines` lines: "k:  Channel k" labels with terms
// that make value = 0.5 * raw + k.
std::string coefficientText(int lines);

}  // namespace archive_test

#endif  // TESTS_ARCHIVE_ARCHIVE_SUPPORT_H_
