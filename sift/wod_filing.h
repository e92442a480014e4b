// The filing half of ORBSIFT: the WOD directory tree (WOD/PACSAT,
// WOD/LUSAT, WOD/WEBER under the current directory), the copies of the
// captures that hold WOD, and each satellite's summary file.
//
// Copies and summaries go only into a real directory inside a real WOD
// directory (never through a link), under a satellite name that is a plain
// directory name. They are written under a hidden scratch name and renamed
// over an earlier file of the name at the end, so a failed write leaves the
// earlier file as it was and a link at the old name is never written
// through; a scratch file left by a failed write or a signal is removed.
//
// Each satellite directory is read once, when the first capture goes
// there; its names are then kept up to date with the copies made.
#ifndef SIFT_WOD_FILING_H_
#define SIFT_WOD_FILING_H_

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/dos_files.h"
#include "core/files/status.h"
#include "wod/wod_frames.h"

namespace core {
class CaptureStream;
class Console;
}  // namespace core

namespace sift {

inline constexpr char kSummaryHeader[] = "FILE NAME        WOD CHANNELS (HEX)";

// The capture's name, five blanks, then per ID its upper-case hex digits
// (two at least, as many as it needs) and two blanks.
std::string summaryLine(std::string_view capture_name,
                        const wod::WodChannelList& list);

// The summary lines of this run for PACSAT, LUSAT and WEBER, in scan order.
class WodSummaries {
 public:
  static constexpr int kSatellites = 3;
  static const char* satellite(int index);

  // False, and nothing kept, for a satellite that has no list.
  bool add(std::string_view satellite, std::string line);
  const std::vector<std::string>& lines(int index) const {
    return lines_[index];
  }

 private:
  std::vector<std::string> lines_[kSatellites];
};

// The satellite directories of WOD as this run has seen them, by their
// path.
class WodTree {
 public:
  core::DirectoryIndex& names(const std::string& directory);

 private:
  std::map<std::string, core::DirectoryIndex> indexes_;
};

// The satellite's summary file: header, the lines, an empty line,
// "End of Data", each ended by CR LF.
std::string summaryText(const std::vector<std::string>& lines);

// Makes WOD and its three satellite directories where they are missing,
// writing one message at the cursor for each one made. A directory that
// exists or cannot be made is passed over silently.
void makeWodTree(core::Console& console);

enum class Filing {
  kFiled,
  // WOD holds no directory of the satellite's name (letter case aside),
  // or the name is none a directory can have.
  kNoDirectory,
  // The capture bears the name of a summary file (any letter case).
  kSummaryName,
};

// Copies the open capture, from its first byte as far as it reached when
// it was opened, into WOD/<satellite>/<capture_name> (inside the kernel
// where it can, else through the capture's buffer), replacing an earlier copy,
// and adds its summary line to the satellite's list. The capture stays open. A
// capture that has no place in the tree is not copied: *filing says why.
core::Status fileCapture(core::CaptureStream& stream,
                         std::string_view capture_name,
                         std::string_view satellite,
                         const wod::WodChannelList& list, WodTree& tree,
                         WodSummaries& summaries, Filing* filing);

// Writes the summary file of each satellite whose list holds a line; the
// others are left untouched.
core::Status writeSummaries(const WodSummaries& summaries, WodTree& tree);

}  // namespace sift

#endif  // SIFT_WOD_FILING_H_
