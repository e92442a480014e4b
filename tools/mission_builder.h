// A generated mission: the captures that several ground stations would have
// made of the same passes of the four Microsats, with the exact counts an
// archive of them must end with.
//
// The satellites fly near-polar orbits of about 100.7 minutes. A station
// sees a pass when the ground track runs close enough for 10 to 15 minutes
// above its horizon; stations near each other see the same pass with
// windows that overlap in part. Each satellite sends all the time: TLM
// frames every few seconds, STATUS frames, a WODCH frame every two
// minutes, and its stored WOD surveys (an orbit's records each) over and
// over, so that later passes bring the same records again. Each station
// captures the frames of its window, loses some, garbles a few, and ends
// many captures inside a frame at loss of signal.
//
// What goes into the captures is a function of the options alone: the same
// options give the same bytes.
#ifndef TOOLS_MISSION_BUILDER_H_
#define TOOLS_MISSION_BUILDER_H_

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace capture_builder {

inline constexpr int kMissionSatellites = 4;
inline constexpr int kMaxMissionStations = 32;

struct MissionOptions {
  int days = 1;
  int stations = 3;  // 1 .. kMaxMissionStations
  uint64_t seed = 1;
  // TLM or STATUS frames sent twice under one time with other bytes.
  uint64_t conflicts = 0;
  // About this many distinct TLM and STATUS frames a day over the four
  // satellites; 0 for the usual downlink (a TLM frame every 4 seconds).
  uint64_t frames_per_day = 0;
  int32_t start = 694224000;  // 1992-01-01 00:00:00 UTC
};

// Counts of one satellite, one station or the whole mission. "Received"
// counts every copy in every capture; "distinct" counts what an archive
// keeps once.
struct MissionCounts {
  uint64_t files = 0;
  uint64_t bytes = 0;
  uint64_t tlm_received = 0;  // sound frames
  uint64_t status_received = 0;
  uint64_t wodch_received = 0;
  uint64_t wod_received = 0;
  uint64_t wod_records_received = 0;
  uint64_t call_sign_damage = 0;     // frames with an illegal call sign
  uint64_t frame_length_damage = 0;  // frames over 254 bytes
  uint64_t corrupt_data = 0;         // TLM pairs of channels above 70
  uint64_t cut_frames = 0;           // last frames cut at loss of signal
  uint64_t stray_pieces = 0;         // stray bytes ended by a FEND
  uint64_t escaped_bytes = 0;        // escape pairs in the sound frames
  uint64_t tlm_distinct = 0;         // (satellite, time) keys
  uint64_t status_distinct = 0;
  uint64_t tlm_conflicts = 0;  // second contents under a key
  uint64_t status_conflicts = 0;
  // Information field bytes (unescaped) of every content kept, conflicts
  // included.
  uint64_t tlm_distinct_bytes = 0;
  uint64_t status_distinct_bytes = 0;
  uint64_t wod_distinct_records = 0;       // (satellite, time, channel list)
  uint64_t wod_distinct_record_bytes = 0;  // 4 + samples each
  uint64_t wodch_distinct_lists = 0;
  uint64_t passes = 0;     // passes that at least one station captured
  int32_t first_time = 0;  // of the distinct TLM and STATUS frames
  int32_t last_time = 0;

  uint64_t frames() const {
    return tlm_received + status_received + wodch_received + wod_received;
  }
  uint64_t damaged() const { return call_sign_damage + frame_length_damage; }
};

struct MissionReport {
  MissionCounts total;
  std::array<MissionCounts, kMissionSatellites> satellites;
  std::vector<MissionCounts> stations;  // only files and bytes
  // Conflicts asked for but not placed (a mission too small for them).
  uint64_t conflicts_missing = 0;
  // The downlink could not send as densely as frames_per_day asks.
  bool density_capped = false;
};

// PACSAT, DOVE, WEBER, LUSAT; their archive name codes 16R, 17R, 18R, 19R.
const char* missionSatelliteName(int satellite);
// The call of station s, 0-based: W1AW, K3TLM, VE3WOD, ...
const char* missionStationCall(int station);

// One capture: its path below the mission directory, CALL/YYYY/MMDDhhmm.1xR
// (the station, the year and minute of its window's start, the satellite's
// archive code), and its bytes.
struct MissionCapture {
  std::string path;
  std::string_view bytes;
  const MissionCounts* counts;  // of this capture alone (no distinct counts)
};
// Returning false stops the mission.
using MissionSink = std::function<bool(const MissionCapture& capture)>;

// Hands every capture of the mission to `sink`, a pass at a time.
MissionReport generateMission(const MissionOptions& options,
                              const MissionSink& sink);

// The summary line and the `key value` lines of a report.
std::string missionReportText(const MissionOptions& options,
                              const MissionReport& report);

// Writes the mission into `dir`, which must be missing or empty (it is
// made, with its station and year directories). False, with the reason in
// *err, when a directory or file cannot be made or written.
bool writeMission(const MissionOptions& options, const std::string& dir,
                  MissionReport* report, std::string* err);

}  // namespace capture_builder

#endif  // TOOLS_MISSION_BUILDER_H_
