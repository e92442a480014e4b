// ORBSIFT: goes through the archive-named captures of the current
// directory, finds those that hold WOD (a WODCH frame: the first one
// decides the satellite and the channel list), files each of them in the
// WOD tree and logs one row for every capture scanned.
#ifndef SIFT_WOD_SCAN_H_
#define SIFT_WOD_SCAN_H_

#include <string>
#include <vector>

#include "core/capture/capture_stream.h"
#include "core/capture/damage_reporter.h"
#include "core/console/console.h"
#include "core/files/status.h"
#include "core/run/error_log.h"
#include "core/run/progress_line.h"
#include "core/run/prompted_run.h"
#include "core/run/screen_reporter.h"

namespace sift {

class WodSummaries;
class WodTree;

// One file of the scan: its screen lines, the walk (told to `progress`,
// the stream's observer), the filing when it holds WOD, and its log row. A
// capture with no place in the tree is reported on row 24 and not copied;
// the scan goes on.
core::Status siftFile(core::Console& console, core::CaptureStream& stream,
                      core::ProgressLine& progress,
                      core::ScreenReporter& reporter, core::ErrorLog& log,
                      const std::string& name, WodTree& tree,
                      WodSummaries& summaries);

// The whole run: banner, tree, log, scan, summary files.
core::Status runOrbsift(core::Console& console, core::ErrorLog& log,
                        const std::vector<std::string>& args);

const core::Banner& orbsiftBanner();

}  // namespace sift

#endif  // SIFT_WOD_SCAN_H_
