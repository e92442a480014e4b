// RETITLE: gives every capture of one extension in the current directory
// its archive name, month, day, hour and minute of its first TLM frame, a
// point and the satellite's code (04191305.16R), and logs one row per file.
//
// A rename never replaces a file, also not one whose name differs only in
// letter case; such a rename ends the run with its I/O error, and files
// renamed before stay renamed.
#ifndef RENAME_ARCHIVE_RENAMER_H_
#define RENAME_ARCHIVE_RENAMER_H_

#include <string>
#include <string_view>
#include <vector>

#include "core/capture/capture_stream.h"
#include "core/capture/damage_reporter.h"
#include "core/capture/spacecraft_clock.h"
#include "core/console/console.h"
#include "core/files/dos_files.h"
#include "core/files/status.h"
#include "core/run/error_log.h"
#include "core/run/progress_line.h"
#include "core/run/prompted_run.h"
#include "core/run/screen_reporter.h"

namespace renamer {

// The new name of a file that is not renamed, in the log.
inline constexpr char kNotRenamed[] = "************";

// The archive code of a satellite ("16R" for "PACSAT"), exact and whole;
// nullptr for any other name.
const char* archiveCode(std::string_view satellite_name);

// MMDDhhmm "." code.
std::string archiveName(const core::SpacecraftTime& time, const char* code);

const std::vector<std::string>& retitleLogHeader();
// Old name right-aligned in 12, 7 blanks, new name right-aligned in 12,
// then each count right-aligned in 9: 58 characters.
std::string formatRetitleLogRow(std::string_view old_name,
                                std::string_view new_name,
                                const core::FileErrorCounts& counts);

// One file of the scan: its screen lines, the walk (told to `progress`, the
// stream's observer), the rename and its log row. `names` are those of the
// current directory, kept up to date.
core::Status retitleFile(core::Console& console, core::CaptureStream& stream,
                         core::ProgressLine& progress,
                         core::ScreenReporter& reporter, core::ErrorLog& log,
                         core::DirectoryIndex& names,
                         const std::string& old_name);

// The whole run: log, banner, scan.
core::Status runRetitle(core::Console& console, core::ErrorLog& log,
                        const std::vector<std::string>& args);

const core::Banner& retitleBanner();

}  // namespace renamer

#endif  // RENAME_ARCHIVE_RENAMER_H_
