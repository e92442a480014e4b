// satdb import: captures and directories into the archive. Decoders on
// every core read and decode files; one writer puts them in, one
// transaction per file and in the order the files were named, so that the
// same files give the same archive however many decoders ran.
#ifndef ARCHIVE_IMPORTER_H_
#define ARCHIVE_IMPORTER_H_

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "archive/store/outcome.h"
#include "archive/store/store.h"

namespace archive {

struct ImportOptions {
  std::string station = "UNKNOWN";
  int jobs = 0;  // 0: one per core
  bool quiet = false;
  bool progress = false;  // a progress line (stderr is a terminal)
};

struct ImportTotals {
  uint64_t files = 0;      // put in
  uint64_t known = 0;      // already in the archive
  uint64_t no_frames = 0;  // in walked directories, holding no frame
  uint64_t failed = 0;     // named files that could not be taken
  uint64_t coefficient_sets = 0;
  uint64_t bytes = 0;
  uint64_t frames = 0;
  uint64_t new_frames = 0;
  uint64_t conflicts = 0;
  uint64_t raw_wod = 0;
};

// One line on `messages` per file that could not be taken and a summary
// at the end (unless quiet). A failed write ends the run at once with its
// file rolled back; so does SIGINT or SIGTERM. Files that could not be
// taken end it with kNoInput after the others are in.
Outcome runImport(Store& store, const std::vector<std::string>& paths,
                  const ImportOptions& options, std::ostream& messages,
                  ImportTotals* totals);

// The satellite a coefficient file is for, by its name (PACCOEF for
// PACSAT, LUCOEF for LUSAT, WEBCOEF for WEBER); empty for other names.
std::string satelliteOfCoefficientFile(std::string_view base_name);

}  // namespace archive

#endif  // ARCHIVE_IMPORTER_H_
