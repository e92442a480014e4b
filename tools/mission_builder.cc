/*
 * Simulates receptions of four satellites by a set of ground stations and writes each one as a
 * capture of raw frames, while keeping exact counts of what the captures hold. PassPlanner turns
 * orbit geometry into passes. MissionGenerator walks each pass second by second, builds frames
 * with Telemetry and FrameEncoder, and lets each station lose, damage or keep them before the
 * finished captures go to a sink. The random draws come from generators keyed on the mission seed,
 * so the order of draws is part of the result. Passes are planned twice, first to count them and
 * then to generate, and both walks must agree. writeMission supplies a sink that stores files, and
 * missionReportText prints the counts.
 */
#include "tools/mission_builder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numbers>

#include "tools/capture_builder.h"
#include "tools/seeded_random.h"

namespace capture_builder {

namespace {

constexpr uint8_t kFend = 0xC0;
constexpr uint8_t kFesc = 0xDB;
// A TLM pair whose channel byte is above this is counted as corrupt data, and the generator draws
// its damaged channel numbers from just above it.
constexpr int kMaxTlmChannel = 70;
constexpr int kFrameLimit = 254;  // bytes from the first address byte

// ---------------------------------------------------------------------
// The satellites

struct Satellite {
  const char* name;
  const char* code;  // archive name extension
  int ssid;
  int32_t period;  // seconds per orbit
  // Per TLM channel: the raw count at the orbit's start, and how far the
  // sun (sine of the orbit angle) and the warming behind it (cosine) move
  // it.
  std::vector<int> nominal, sun, warmth;
  // Length of the STATUS payload after the time; at most 14, the size of the table in statusBytes
  // that it is copied from.
  int status_bytes;
  std::vector<int> wod_pool;  // empty: no WOD
};

// The position in this table is the satellite index used for seeds and for the report, so
// reordering entries changes a mission. The three curves of an entry need equal lengths, and no
// more than 64 channels, because callers of Telemetry::values pass 64-byte buffers.
const std::array<Satellite, kMissionSatellites>& satellites() {
  static const std::array<Satellite, kMissionSatellites> all = {{
      {"PACSAT",
       "16R",
       kSatelliteSsid,
       6042,
       {0x65, 0x16, 0x62, 0x18, 0x6E, 0x13, 0x6A, 0x19, 0x6C, 0x15, 0xA4, 0xB2,
        0xE7, 0xD9, 0x88, 0x86, 0xC8, 0xAC, 0x02, 0x9E, 0x84, 0x87, 0x7C, 0x7D},
       {0, 3, 0,  3, 0, 2, 0, 3,  0,  2,  0, 2,
        0, 1, 40, 0, 0, 0, 0, 64, -6, -5, 2, 2},
       {1, 0, 1, 0, 1, 0, 1, 0, 1,  0,   0, 1,
        0, 1, 0, 2, 0, 1, 0, 0, -9, -10, 0, 0},
       12,
       {0x0A, 0x13, 0x16, 0x17, 0x14, 0x0E, 0xFF, 0x03}},
      {"DOVE",
       "17R",
       1,
       6040,
       {0x63, 0x1B, 0x61, 0x19, 0x6F, 0x16, 0x69, 0x18, 0x6B, 0x14, 0xA3, 0xB0,
        0xE6, 0xDA, 0x71, 0x84, 0xC6, 0xA9, 0x03, 0xA2, 0x83, 0x89, 0x7B, 0x7C},
       {0, 2, 0, 2, 0, 2, 0, 2,  0,  2,  0, 1,
        0, 1, 0, 0, 0, 0, 0, 60, -5, -6, 2, 2},
       {1, 0, 1, 0,  1, 0, 1, 0, 1,  0,  0, 1,
        0, 1, 0, -8, 0, 2, 0, 0, -8, -9, 0, 0},
       8,
       {}},
      {"WEBER",
       "18R",
       kSatelliteSsid,
       6044,
       {0x67, 0x17, 0x65, 0x13, 0x6B, 0x15, 0x68, 0x16, 0x6A, 0x14, 0xA4, 0xB1,
        0xE7, 0xDA, 0x8C, 0x10, 0xC8, 0x55, 0x02, 0xA0, 0x85, 0x40, 0x7D, 0x7E},
       {0, 2, 0,  2, 0, 2,  0, 2,  0,  2, 0, 1,
        0, 1, -6, 8, 0, 30, 0, 62, -5, 4, 2, 2},
       {1, 0, 1, 0, 1, 0, 1, 0, 1,  0, 0, 1,
        0, 1, 9, 0, 0, 0, 0, 0, -8, 3, 0, 0},
       14,
       {0x0E, 0x03, 0x1F, 0x13, 0x16, 0x10}},
      {"LUSAT",
       "19R",
       kSatelliteSsid,
       6046,
       {0x68, 0x21, 0xC8, 0xA4, 0xD9, 0xB8, 0x90, 0x30, 0x2A, 0x60, 0x0A,
        0xA0, 0x06, 0xB0, 0x22, 0x8C, 0x86, 0x8D, 0x80, 0x72, 0xAE, 0x82,
        0x9E, 0x69, 0xB6, 0x84, 0x02, 0xE7, 0x75, 0x79, 0x6C, 0x6F},
       {0,  2,  0,  0,   1,  2,   20, 40,  40, 40, 40, 50, 20, 0, 0, 2,
        -5, -5, -6, -20, 20, -20, 20, -20, 20, -4, 0,  0,  30, 2, 2, 2},
       {1,  0,  1,  0, 1, 0, 0, 0, 0, 0,  0, 0, 0, 1, 1, 0,
        -8, -7, -9, 6, 6, 6, 6, 6, 6, -7, 0, 0, 0, 0, 0, 0},
       10,
       {0x10, 0x05, 0x1D, 0x2A, 0x06, 0x0B, 0x1F}},
  }};
  return all;
}

// ---------------------------------------------------------------------
// The stations: a call, latitude and longitude in degrees. The first three
// sit close together (their windows overlap much), the others spread over
// the world as the Microsat users were.

struct Station {
  const char* call;
  double latitude, longitude;
};

// A mission with n stations uses the first n entries. The index goes into the seed of each window,
// so adding at the end leaves the windows of earlier stations as they were.
constexpr Station kStations[kMaxMissionStations] = {
    {"W1AW", 41.7, -72.7},    {"K3TLM", 39.2, -76.9},
    {"VE3WOD", 45.4, -75.7},  {"G4PAC", 52.2, 0.1},
    {"VK5DOV", -34.9, 138.6}, {"JA1WEB", 35.7, 139.7},
    {"N6WOD", 32.8, -117.1},  {"DL2SAT", 48.1, 11.6},
    {"LU1SAT", -34.6, -58.4}, {"ZS6WEB", -26.2, 28.0},
    {"VU2SAT", 12.9, 77.6},   {"KH6WOD", 21.3, -157.8},
    {"OH2DOV", 60.2, 24.9},   {"PY2TLM", -23.5, -46.6},
    {"ZL1LUS", -36.8, 174.7}, {"4X4LUS", 32.1, 34.8},
    {"9M2TLM", 3.1, 101.7},   {"KL7PAC", 61.2, -149.9},
    {"EA4DOV", 40.4, -3.7},   {"XE1TLM", 19.4, -99.1},
    {"VE6WOD", 51.0, -114.1}, {"F6SAT", 45.8, 4.8},
    {"SM5WEB", 59.3, 18.1},   {"VK2SAT", -33.9, 151.2},
    {"K7PAC", 47.6, -122.3},  {"W0DOV", 44.9, -93.2},
    {"N5WEB", 29.7, -95.4},   {"I2PAC", 45.5, 9.2},
    {"HB9LUS", 46.9, 7.4},    {"ON4SAT", 50.8, 4.4},
    {"ZL2LUS", -41.3, 174.8}, {"KP4TLM", 18.4, -66.1},
};

// ---------------------------------------------------------------------
// Passes

constexpr double kDegrees = std::numbers::pi / 180.0;
// Seconds the earth takes to turn once against the stars. With a period of 6042 seconds, each
// orbit crosses the equator 360 * 6042 / 86164, about 25.2 degrees, further west than the one
// before.
constexpr double kSiderealDay = 86164.0;
// Earth central angle within which the satellite stands above a station's
// horizon; it makes the longest pass about 15 minutes.
constexpr double kVisibleAngle = 28.0;
// Passes shorter than this (seconds, before the station's own margins)
// are not captured.
constexpr double kShortestPass = 630.0;

// Hashes several numbers into one seed. The arguments are not interchangeable, because the first
// is multiplied before the second is added; the longer forms fold from the left.
uint64_t mix(uint64_t a, uint64_t b) {
  return splitmix64(a * 0x9E3779B97F4A7C15ull + b + 0x632BE59BD9B4E019ull);
}
uint64_t mix(uint64_t a, uint64_t b, uint64_t c) { return mix(mix(a, b), c); }
uint64_t mix(uint64_t a, uint64_t b, uint64_t c, uint64_t d) {
  return mix(mix(a, b, c), d);
}

// Where the orbits of a satellite lie: the time and longitude of orbit 0's
// ascending node.
struct Orbit {
  int32_t period;
  int64_t first_node;
  double first_longitude;
};

// Depends only on the options and the satellite, so the planner and runSatellite get the same
// orbit from separate calls. The first node falls between one period and one second before the
// mission start, so that an orbit is already under way when the mission begins. The longitude
// comes from the upper half of the hash in hundredths of a degree: 12345 gives 123.45.
Orbit orbitOf(const MissionOptions& options, int sat) {
  const Satellite& s = satellites()[sat];
  const uint64_t h = mix(options.seed, 0x0B17, sat);
  return Orbit{s.period,
               int64_t{options.start} - s.period +
                   static_cast<int64_t>(h % static_cast<uint64_t>(s.period)),
               static_cast<double>((h >> 32) % 36000) / 100.0};
}

struct Window {
  int station;
  int64_t aos, los;  // first and last second captured
};

struct Pass {
  // From the earliest aos to the latest los, both seconds included.
  int64_t begin = 0, end = 0;  // the union of the windows
  std::vector<Window> windows;
};

// The passes of one satellite in time order, each made of the windows of
// the stations that captured it (windows that overlap make one pass).
class PassPlanner {
 public:
  // Keeps a reference to the options, which must outlive the planner.
  PassPlanner(const MissionOptions& options, int sat)
      : options_(options),
        sat_(sat),
        orbit_(orbitOf(options, sat)),
        mission_end_(int64_t{options.start} + int64_t{options.days} * 86400) {}

  // Hands out a finished pass if there is one, and otherwise adds one more orbit and tries again.
  // Past the last orbit n_ stays put, so later calls drain the remaining windows one pass at a
  // time and then return false.
  bool next(Pass* pass) {
    for (;;) {
      if (takeSettled(pass, false)) return true;
      const int64_t node = orbit_.first_node + n_ * orbit_.period;
      // Goes one period beyond the end because a southern station is passed before the node on the
      // ascending track, so an orbit with a later node can still have windows inside the mission.
      // addOrbit drops those that begin too late.
      if (node > mission_end_ + orbit_.period) return takeSettled(pass, true);
      addOrbit(node);
      ++n_;
    }
  }

 private:
  // The pass made of the earliest pending windows, once no orbit still to
  // come can add to it (or at the end, `all`).
  bool takeSettled(Pass* pass, bool all) {
    if (pending_.empty()) return false;
    // The station breaks ties so that the order of the windows is fixed. Captures are served in
    // this order from one shared random generator, so another order would give other bytes.
    std::sort(pending_.begin(), pending_.end(),
              [](const Window& a, const Window& b) {
                return a.aos != b.aos ? a.aos < b.aos : a.station < b.station;
              });
    size_t count = 1;
    int64_t end = pending_[0].los;
    // Overlap is chained: windows 0-100, 90-200 and 150-300 make one pass 0-300, although the
    // first and third never meet. The end must be the running maximum, since a later window may
    // close before an earlier one.
    while (count < pending_.size() && pending_[count].aos <= end) {
      end = std::max(end, pending_[count].los);
      ++count;
    }
    const int64_t next_node = orbit_.first_node + n_ * orbit_.period;
    // The earliest window of the next orbit: a station at 65 degrees south
    // on its ascending track, a long pass.
    const int64_t horizon = next_node - orbit_.period / 5 - 500;
    // A group that reaches the horizon might still be joined by a window of the next orbit, so it
    // waits until that orbit has been added.
    if (!all && end >= horizon) return false;
    pass->begin = pending_[0].aos;
    pass->end = end;
    pass->windows.assign(pending_.begin(), pending_.begin() + count);
    pending_.erase(pending_.begin(), pending_.begin() + count);
    return true;
  }

  // Finds the windows of orbit n_. The orbit is taken as circular and exactly polar: latitude
  // changes evenly with time, and each station's latitude is crossed once going north and once
  // going south, half a turn of longitude apart.
  void addOrbit(int64_t node) {
    const double period = orbit_.period;
    const double node_longitude =
        orbit_.first_longitude - 360.0 * period / kSiderealDay * n_;
    for (int s = 0; s < options_.stations; ++s) {
      const Station& st = kStations[s];
      for (int track = 0; track < 2; ++track) {
        // Seconds from the node to the station's latitude, and where the
        // track then crosses it (the earth turns under the orbit).
        const double angle = track == 0 ? st.latitude : 180.0 - st.latitude;
        // W1AW at 41.7 degrees is reached 700 seconds after the node going north and 2321 seconds
        // after it going south, for a period of 6042. A southern latitude gives a negative time on
        // the ascending track, which puts the window before the node.
        const double from_node = angle / 360.0 * period;
        double track_longitude = node_longitude + (track == 0 ? 0 : 180.0) -
                                 360.0 * from_node / kSiderealDay;
        double off = std::fmod(st.longitude - track_longitude, 360.0);
        // fmod keeps the sign of its argument, so one correction brings the difference into -180
        // to 180. Station 139.7 against track -150 gives 289.7, then -70.3.
        if (off > 180) off -= 360;
        if (off < -180) off += 360;
        // A station this far round belongs to the other half of the orbit. The sine below would
        // fold it back and make 170 degrees look like 10.
        if (std::fabs(off) >= 90) continue;
        // Angle from the station to the nearest point of the track. Meridians draw together
        // towards the poles: 20 degrees of longitude is 20 degrees of distance at the equator, but
        // about 9.9 at latitude 60.
        const double closest = std::asin(std::cos(st.latitude * kDegrees) *
                                         std::sin(std::fabs(off) * kDegrees)) /
                               kDegrees;
        if (closest >= kVisibleAngle) continue;
        // The length of the chord the track cuts through the circle of visibility, as time. For a
        // period of 6042 a pass overhead lasts 940 seconds and one 14 degrees off lasts 814. The
        // test above keeps the root's argument positive.
        const double duration = 2.0 * kVisibleAngle / 360.0 * period *
                                std::sqrt(1.0 - (closest / kVisibleAngle) *
                                                    (closest / kVisibleAngle));
        // For a period of 6042 this drops tracks more than about 20.8 degrees from the station.
        if (duration < kShortestPass) continue;
        // Each window has its own generator, keyed by satellite, orbit, track and station. The
        // window therefore comes out the same in both walks over the passes and for any number of
        // stations.
        Random rng(mix(options_.seed, mix(sat_, n_), track, s));
        if (rng.oneIn(20)) continue;  // nobody at the station
        const int64_t middle = node + static_cast<int64_t>(from_node);
        const int64_t half = static_cast<int64_t>(duration / 2);
        // The station starts up to 30 seconds late and stops up to 30 seconds early. The members
        // of a braced list are evaluated in order, so the start margin is drawn first. Even the
        // shortest pass keeps about 570 seconds, longer than the interval between WODCH frames.
        Window w{s, middle - half + rng.between(0, 30),
                 middle + half - rng.between(0, 30)};
        // Only the start is tested, so a window that opens just before the end of the mission may
        // run past it.
        if (w.aos < options_.start || w.aos >= mission_end_) continue;
        pending_.push_back(w);
      }
    }
  }

  const MissionOptions& options_;
  int sat_;
  Orbit orbit_;
  int64_t mission_end_;
  // The next orbit to add; takeSettled also takes its horizon from it.
  int64_t n_ = 0;
  // Windows found but not yet handed out as part of a pass.
  std::vector<Window> pending_;
};

// ---------------------------------------------------------------------
// The downlink

// Frames sent at a steady rate of `micro` per million seconds: one in the
// seconds where the count of frames sent so far goes up.
struct Rate {
  int64_t micro = 0;
  int64_t phase = 0;
  // With micro 250000 and phase 0 the count becomes 1 at t = 4 and 2 at t = 8, so a frame goes out
  // each fourth second. Since sends() answers yes or no for a second, a rate above 1000000 would
  // lose frames.
  int64_t count(int64_t t) const { return (t + phase) * micro / 1000000; }
  bool sends(int64_t t) const { return micro > 0 && count(t) != count(t - 1); }
};

constexpr int32_t kSurveySeconds = 6000;  // one WOD survey, about an orbit
constexpr int32_t kRecordSeconds = 60;
constexpr int kSurveyRecords = kSurveySeconds / kRecordSeconds;
// Older surveys are no longer sent, so the satellite repeats at most 600 records.
constexpr int kSurveysKept = 6;
constexpr int32_t kWodchSeconds = 120;

// The values index the headers in FrameEncoder, so the order must match the destinations listed
// there.
enum class Kind { kTlm, kStatus, kWodch, kWod };

// More channels make longer records, so fewer fit: 2 channels give 7 records, 3 or 4 give 6, and 5
// or 6 give 5. The halving is integer division.
int recordsPerFrame(size_t channels) {
  return 8 - static_cast<int>(channels + 1) / 2;
}

// One frame as the satellite sent it.
struct SentFrame {
  Kind kind = Kind::kTlm;
  int64_t time = 0;
  std::string bytes;  // FEND 00 .. FEND
  // The source from which bytes and escapes are derived; after a change here the frame must be
  // encoded again.
  std::string info;   // the information field, unescaped
  uint64_t escapes = 0;
  uint64_t corrupt = 0;                   // TLM pairs above channel 70
  // Indexes count on across surveys from the WOD origin, so one number identifies a record for the
  // whole mission.
  int64_t first_record = 0, records = 0;  // WOD: record indexes
};

class FrameEncoder {
 public:
  explicit FrameEncoder(const Satellite& sat) {
    for (const char* dest : {"TLM", "STATUS", "WODCH", "WOD"}) {
      std::string h;
      h += static_cast<char>(kFend);
      // Appended as a single character, because a string literal holding just a zero would add
      // nothing.
      h += '\0';
      h += ax25Address(dest, 0, false);
      h += ax25Address(sat.name, sat.ssid, true);
      // The AX.25 control byte for an unnumbered information frame and the protocol byte for no
      // layer 3.
      h += "\x03\xF0";
      headers_.push_back(h);
    }
  }
  // Makes frame.bytes from frame.info.
  void encode(SentFrame& frame) const {
    frame.bytes = headers_[static_cast<int>(frame.kind)];
    frame.escapes = 0;
    for (char c : frame.info) {
      const uint8_t b = static_cast<uint8_t>(c);
      if (b == kFend || b == kFesc) {
        frame.bytes += static_cast<char>(kFesc);
        frame.bytes += static_cast<char>(b == kFend ? 0xDC : 0xDD);
        ++frame.escapes;
      } else {
        frame.bytes += c;
      }
    }
    frame.bytes += static_cast<char>(kFend);
  }

 private:
  std::vector<std::string> headers_;
};

// Least significant byte first: 0x01020304 is stored as 04 03 02 01.
void appendTime(std::string& s, int64_t t) {
  const uint32_t u = static_cast<uint32_t>(t);
  for (int i = 0; i < 4; ++i) s += static_cast<char>((u >> (8 * i)) & 0xFF);
}

// Rounds before limiting, so 258.7 gives 255 and -3 gives 0, where a plain cast would not hold the
// value. The limits are long because clamp needs all its arguments of one type.
uint8_t clampByte(double v) {
  return static_cast<uint8_t>(std::clamp(std::lround(v), 0l, 255l));
}

// Channel values of a satellite at a time: the orbit's sun and warmth
// curves, and a count of noise.
class Telemetry {
 public:
  Telemetry(const Satellite& sat, const Orbit& orbit, uint64_t seed)
      : sat_(sat), orbit_(orbit), seed_(seed) {}

  // A pure function of the time: asking again for the same second gives the same bytes, which the
  // repeated WOD records rely on. The buffer must hold one byte per nominal channel.
  void values(int64_t t, uint8_t* out) const {
    const double angle = 2 * std::numbers::pi *
                         static_cast<double>(t - orbit_.first_node) /
                         orbit_.period;
    const double sun = std::sin(angle), warmth = std::cos(angle);
    uint64_t noise = mix(seed_, t, 0x7E1E);
    // Each channel takes two bits of the hash, so 64 bits serve exactly the 32 channels of the
    // largest satellite. A 33rd would always see zero bits and get -1.
    for (size_t ch = 0; ch < sat_.nominal.size(); ++ch, noise >>= 2) {
      static constexpr int kNoise[4] = {-1, 0, 0, 1};
      out[ch] = clampByte(sat_.nominal[ch] + sat_.sun[ch] * sun +
                          sat_.warmth[ch] * warmth + kNoise[noise & 3]);
    }
  }
  // A channel that is also in telemetry returns the same value a TLM frame would carry at that
  // second. Id 0xFF gives the hour count modulo 256, and other ids get a hashed value from 0x60 to
  // 0xCF.
  uint8_t sample(int id, int64_t t) const {
    if (id == 0xFF) return static_cast<uint8_t>(t / 3600);  // EDAC errors
    if (static_cast<size_t>(id) < sat_.nominal.size()) {
      uint8_t v[64];
      values(t, v);
      return v[id];
    }
    return static_cast<uint8_t>(0x60 + mix(seed_, t, id) % 0x70);
  }

 private:
  const Satellite& sat_;
  Orbit orbit_;
  uint64_t seed_;
};

// The WOD channel list of a satellite and the surveys it holds.
struct WodState {
  std::vector<int> list;
  int64_t epoch_start = 0;  // surveys begun before this are gone
  int64_t next_change = 0;
  // Record r is dated origin + r * kRecordSeconds.
  int64_t origin = 0;  // survey 0 begins here
  std::vector<std::vector<int>> lists_seen;
  std::vector<uint64_t> records_seen;  // a bit per record index
};

// ---------------------------------------------------------------------
// One station's capture of a pass

struct Capture {
  Window window;
  std::string bytes;
  MissionCounts counts;
  bool have_wodch = false;
  // The last piece when it is a sound TLM or STATUS frame that loss of
  // signal may cut: where it starts and its tally.
  size_t last_start = 0;
  // Index into the tallies of the current pass, or -1 when the last piece may not be cut.
  int64_t last_tally = -1;
  // Kept so that a cut can take these escapes out of the counts again.
  uint64_t last_escapes = 0;
};

// A TLM or STATUS frame sent during the pass, and how many captures hold it
// sound.
struct Tally {
  Kind kind;
  int64_t time;
  uint64_t info_bytes;
  // Goes down again when a capture's copy is cut; at zero the frame no longer counts as distinct.
  int receivers = 0;
  bool has_conflict = false;
};

struct Civil {
  int year, month, day, hour, minute;
};

Civil civil(int64_t t) {
  int64_t days = t / 86400;
  int64_t rest = t % 86400;
  // Division rounds toward zero, so a time before 1970 needs a step back: t = -1 becomes day -1,
  // second 86399.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Days since 1970-01-01 to a proleptic Gregorian date.
  const int64_t z = days + 719468;
  // The calendar repeats every 400 years, or 146097 days. Counting from 1 March of year 0 puts the
  // leap day at the end of a year, where it shifts no month.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months from March = 0; any five in a row from March or August span 153 days. For t = 0 the day
  // of the era is 135080, which gives year 369, day 306 and month 10, that is 1 January 1970.
  const int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
  return Civil{year, month, day, static_cast<int>(rest / 3600),
               static_cast<int>(rest / 60 % 60)};
}

// Sums the counts that belong to a single capture. Distinct frames, conflicts, passes and times
// are left out, because several stations share them and summing per capture would count them
// repeatedly; addDistinct carries them into the total.
void add(MissionCounts& into, const MissionCounts& c) {
  into.files += c.files;
  into.bytes += c.bytes;
  into.tlm_received += c.tlm_received;
  into.status_received += c.status_received;
  into.wodch_received += c.wodch_received;
  into.wod_received += c.wod_received;
  into.wod_records_received += c.wod_records_received;
  into.call_sign_damage += c.call_sign_damage;
  into.frame_length_damage += c.frame_length_damage;
  into.corrupt_data += c.corrupt_data;
  into.cut_frames += c.cut_frames;
  into.stray_pieces += c.stray_pieces;
  into.escaped_bytes += c.escaped_bytes;
}

// Generates the passes of the mission one after the other.
class MissionGenerator {
 public:
  MissionGenerator(const MissionOptions& options, const MissionSink& sink)
      : options_(options), sink_(sink) {
    report_.stations.resize(options.stations);
  }

  // Needs the first walk because both the rates and the spread of conflicts depend on all passes
  // of all satellites. With no passes at all, runSatellite never reaches its division by passes_.
  MissionReport run() {
    // A first walk over the passes: how many there are and how long they
    // last, for the density and to spread the conflicts.
    uint64_t passes = 0;
    int64_t seconds = 0;
    for (int sat = 0; sat < kMissionSatellites; ++sat) {
      PassPlanner planner(options_, sat);
      Pass pass;
      while (planner.next(&pass)) {
        ++passes;
        seconds += pass.end - pass.begin + 1;
      }
    }
    passes_ = passes;
    setRates(seconds);

    // Cleared when the sink refuses a capture; the report then covers what was made up to and
    // including that capture.
    bool go_on = true;
    for (int sat = 0; sat < kMissionSatellites && go_on; ++sat)
      go_on = runSatellite(sat);
    report_.conflicts_missing = options_.conflicts - placed_conflicts_;
    for (const MissionCounts& s : report_.satellites) addDistinct(s);
    return report_;
  }

 private:
  void setRates(int64_t pass_seconds) {
    // A TLM frame every 4 seconds and a STATUS frame every 30, unless a
    // density is asked for; then eight TLM frames to one STATUS frame.
    double tlm = 0.25, status = 1.0 / 30;
    if (options_.frames_per_day > 0 && pass_seconds > 0) {
      // Some frames are lost at every station that hears them.
      const double per_second = static_cast<double>(options_.frames_per_day) *
                                options_.days / pass_seconds / 0.97;
      tlm = per_second * 8 / 9;
      status = per_second / 9;
      // Rate sends at most one frame in a second, so a higher density cannot be reached and the
      // report says so.
      if (tlm > 1) {
        report_.density_capped = true;
        tlm = 1;
        status = 1.0 / 8;
      }
    }
    // Not below 1, since a rate of zero would never send.
    tlm_rate_.micro = std::max<int64_t>(1, std::llround(tlm * 1e6));
    status_rate_.micro = std::max<int64_t>(1, std::llround(status * 1e6));
    wod_rate_.micro = 1000000 / 6;
  }

  void addDistinct(const MissionCounts& s) {
    MissionCounts& t = report_.total;
    // Must be read before the sums below change it. While the total holds no frames its times mean
    // nothing, so the first satellite with frames sets them instead of being compared with them.
    const bool first = t.tlm_distinct + t.status_distinct == 0;
    t.tlm_distinct += s.tlm_distinct;
    t.status_distinct += s.status_distinct;
    t.tlm_conflicts += s.tlm_conflicts;
    t.status_conflicts += s.status_conflicts;
    t.tlm_distinct_bytes += s.tlm_distinct_bytes;
    t.status_distinct_bytes += s.status_distinct_bytes;
    t.wod_distinct_records += s.wod_distinct_records;
    t.wod_distinct_record_bytes += s.wod_distinct_record_bytes;
    t.wodch_distinct_lists += s.wodch_distinct_lists;
    t.passes += s.passes;
    if (s.tlm_distinct + s.status_distinct == 0) return;
    t.first_time = first ? s.first_time : std::min(t.first_time, s.first_time);
    t.last_time = first ? s.last_time : std::max(t.last_time, s.last_time);
  }

  // Generates all passes of one satellite. For each pass it sends frames second by second to the
  // captures in range, cuts some captures at the end, counts the distinct frames that are left,
  // and only then passes the captures to the sink. Returns false as soon as the sink does.
  bool runSatellite(int sat) {
    const Satellite& s = satellites()[sat];
    sat_of_pass_ = sat;
    const Orbit orbit = orbitOf(options_, sat);
    Telemetry telemetry(s, orbit, mix(options_.seed, 0x7E7E, sat));
    FrameEncoder encoder(s);
    const uint64_t h = mix(options_.seed, 0x4A5E, sat);
    tlm_rate_.phase = static_cast<int64_t>(h % 1000);
    status_rate_.phase = static_cast<int64_t>((h >> 10) % 1000);
    wod_rate_.phase = static_cast<int64_t>((h >> 20) % 1000);
    const int64_t wodch_phase = static_cast<int64_t>((h >> 30) % kWodchSeconds);
    // Up to about 10.4 days before the mission, so the uptime in STATUS frames is never negative.
    const int64_t boot =
        options_.start - static_cast<int64_t>(h >> 40) % 900000;

    WodState wod;
    // Kept apart from the generators of the passes, so draws made for reception do not change
    // which channels are picked.
    Random list_rng(mix(options_.seed, 0x115E, sat));
    const bool has_wod = !s.wod_pool.empty();
    if (has_wod) {
      // More than two days before the start, or at least 28 finished surveys, so the satellite
      // holds its full six from the first pass on.
      wod.origin = options_.start - 2 * 86400 - kSurveySeconds +
                   static_cast<int64_t>(h % kSurveySeconds);
      wod.epoch_start = wod.origin;
      wod.list = newList(list_rng, s, {});
      wod.next_change = options_.start + changeGap(list_rng);
      // One bit per minute for the mission plus four days. The extra days cover the surveys from
      // before the start and a pass that runs beyond the end. For 30 days that is 48960 bits in
      // 766 words; keepRecords indexes them without a check.
      wod.records_seen.assign(
          static_cast<size_t>(
              (options_.days + 4) * 86400 / kRecordSeconds / 64 + 1),
          0);
    }
    MissionCounts& sc = report_.satellites[sat];

    PassPlanner planner(options_, sat);
    Pass pass;
    SentFrame frame, alt;
    uint8_t values[64];
    std::vector<Tally> tallies;
    std::vector<Capture> captures;
    while (planner.next(&pass)) {
      // Runs on across the satellites, to match passes_, which counts the passes of them all.
      const uint64_t pass_index = pass_number_++;
      Random rng(mix(options_.seed, 0xCA97, sat, pass_index));
      // Conflicts spread evenly over the passes; those a pass could not
      // place go on to the next.
      conflicts_due_ = (pass_index + 1) * options_.conflicts / passes_;
      // The list changes only here, between passes, so all frames of a pass share one list. WOD
      // then falls silent until a survey begun after the change is complete.
      if (has_wod && pass.begin >= wod.next_change) {
        // Commanded while out of sight of every station: the surveys made
        // under the old list are dropped.
        wod.list = newList(list_rng, s, wod.list);
        wod.epoch_start = pass.begin;
        wod.next_change = pass.begin + changeGap(list_rng);
      }
      captures.assign(pass.windows.size(), Capture());
      for (size_t i = 0; i < captures.size(); ++i) {
        captures[i].window = pass.windows[i];
        // Capture started in the middle of a frame.
        if (rng.oneIn(2)) stray(captures[i], rng, rng.between(4, 40));
      }
      tallies.clear();
      bool list_kept = false;

      for (int64_t t = pass.begin; t <= pass.end; ++t) {
        if (has_wod && (t + wodch_phase) % kWodchSeconds == 0) {
          frame.kind = Kind::kWodch;
          frame.time = t;
          frame.corrupt = 0;
          frame.info = wodchInfo(wod.list, static_cast<int32_t>(t));
          encoder.encode(frame);
          for (Capture& c : captures) {
            if (!inWindow(c, t)) continue;
            if (!c.have_wodch) {
              // The list is never missed: a capture without one would be
              // read with whatever list an archive holds.
              appendSound(c, frame, -1, false);
              c.have_wodch = true;
              list_kept = true;
            } else {
              receive(c, frame, rng, -1, false);
            }
          }
        }
        if (tlm_rate_.sends(t)) {
          frame.kind = Kind::kTlm;
          frame.time = t;
          telemetry.values(t, values);
          frame.info.clear();
          appendTime(frame.info, t);
          for (size_t ch = 0; ch < s.nominal.size(); ++ch) {
            frame.info += static_cast<char>(ch);
            frame.info += static_cast<char>(values[ch]);
          }
          frame.corrupt = 0;
          if (rng.oneIn(400)) {
            // Sent with a channel number hit on board: every station gets
            // the same bytes. Never a FEND or FESC, which the channel byte
            // would not be escaped for.
            const size_t pair =
                rng.below(static_cast<uint32_t>(s.nominal.size()));
            // Skips the four time bytes; the channel number is the first byte of its pair, so pair
            // 3 lies at byte 10.
            frame.info[4 + 2 * pair] =
                static_cast<char>(rng.between(kMaxTlmChannel + 1, 0xBF));
            frame.corrupt = 1;
          }
          encoder.encode(frame);
          sendToAll(captures, frame, tallies, rng, encoder, alt);
        }
        if (status_rate_.sends(t)) {
          frame.kind = Kind::kStatus;
          frame.time = t;
          frame.info.clear();
          appendTime(frame.info, t);
          statusBytes(s, sat, t, boot, telemetry, frame.info);
          frame.corrupt = 0;
          encoder.encode(frame);
          sendToAll(captures, frame, tallies, rng, encoder, alt);
        }
        if (has_wod && wod_rate_.sends(t) &&
            wodFrame(wod, t, wod_rate_.count(t), telemetry, frame)) {
          encoder.encode(frame);
          for (Capture& c : captures) {
            if (!inWindow(c, t)) continue;
            // Records count as distinct only if some station got the frame whole.
            if (receive(c, frame, rng, -1, false)) keepRecords(wod, frame, sc);
          }
        }
      }

      // Loss of signal cuts some captures inside their last frame.
      for (Capture& c : captures) {
        if (c.last_tally >= 0 && rng.below(100) < 40) {
          const size_t len = c.bytes.size() - c.last_start;
          // Leaves at least the FEND, the 00 and one byte more, and drops at least the last three
          // bytes, so the closing FEND is always gone.
          c.bytes.resize(c.last_start + 3 +
                         rng.below(static_cast<uint32_t>(len - 5)));
          // The frame was counted as received when it was appended, so the receiver, the count and
          // the escapes are all taken back before the totals are formed.
          --tallies[c.last_tally].receivers;
          if (tallies[c.last_tally].kind == Kind::kTlm)
            --c.counts.tlm_received;
          else
            --c.counts.status_received;
          c.counts.escaped_bytes -= c.last_escapes;
          ++c.counts.cut_frames;
        }
      }

      for (const Tally& t : tallies) {
        if (t.receivers == 0) continue;
        const bool tlm = t.kind == Kind::kTlm;
        (tlm ? sc.tlm_distinct : sc.status_distinct) += 1;
        (tlm ? sc.tlm_distinct_bytes : sc.status_distinct_bytes) +=
            t.info_bytes;
        // The counter was raised just above, so a sum of 1 means this is the first frame and
        // first_time holds nothing to compare with.
        if (sc.tlm_distinct + sc.status_distinct == 1 || t.time < sc.first_time)
          sc.first_time = static_cast<int32_t>(t.time);
        sc.last_time = std::max(sc.last_time, static_cast<int32_t>(t.time));
      }
      // A list counts if at least one capture holds a WODCH frame with it, and a list that returns
      // later is not counted again. The order of the channels matters in the comparison.
      if (list_kept) {
        if (std::find(wod.lists_seen.begin(), wod.lists_seen.end(), wod.list) ==
            wod.lists_seen.end()) {
          wod.lists_seen.push_back(wod.list);
          ++sc.wodch_distinct_lists;
        }
      }
      ++sc.passes;

      for (Capture& c : captures) {
        c.counts.files = 1;
        c.counts.bytes = c.bytes.size();
        add(sc, c.counts);
        add(report_.total, c.counts);
        add(report_.stations[c.window.station], c.counts);
        const Civil d = civil(c.window.aos);
        char path[64];
        // Named after the station and the minute its window opened. The satellite's extension
        // keeps captures apart when one station hears two satellites in the same minute.
        std::snprintf(path, sizeof path, "%s/%04d/%02d%02d%02d%02d.%s",
                      kStations[c.window.station].call, d.year, d.month, d.day,
                      d.hour, d.minute, s.code);
        // The pointer to the counts leads into captures, which is filled anew for the next pass,
        // so a sink must not keep it.
        if (!sink_(MissionCapture{path, c.bytes, &c.counts})) return false;
      }
    }
    return true;
  }

  // From two days to just under seven.
  static int64_t changeGap(Random& rng) {
    return 2 * 86400 + static_cast<int64_t>(rng.below(5 * 86400));
  }

  // Draws 2 to 6 different channels in random order and repeats until the list differs from the
  // old one. A pool that is not empty needs at least two entries: with one, the second call would
  // draw the same list forever.
  static std::vector<int> newList(Random& rng, const Satellite& s,
                                  const std::vector<int>& old) {
    for (;;) {
      std::vector<int> pool = s.wod_pool;
      const int count =
          std::min<int>(rng.between(2, 6), static_cast<int>(pool.size()));
      std::vector<int> list;
      for (int i = 0; i < count; ++i) {
        const size_t k = rng.below(static_cast<uint32_t>(pool.size()));
        list.push_back(pool[k]);
        pool.erase(pool.begin() + k);
      }
      if (list != old) return list;
    }
  }

  static void statusBytes(const Satellite& s, int sat, int64_t t, int64_t boot,
                          const Telemetry& telemetry, std::string& out) {
    // Bytes 2 to 4 carry the low 24 bits of the uptime, lowest byte first, which wraps after about
    // 194 days.
    const uint32_t up = static_cast<uint32_t>(t - boot);
    const uint8_t bytes[14] = {
        static_cast<uint8_t>(0x05 + sat),
        0x3C,
        static_cast<uint8_t>(up),
        static_cast<uint8_t>(up >> 8),
        static_cast<uint8_t>(up >> 16),
        static_cast<uint8_t>(0x80 | (telemetry.sample(0x13, t) > 0x60 ? 1 : 0)),
        telemetry.sample(0x16, t),
        0xA5,
        static_cast<uint8_t>((t - boot) / 86400),
        0x00,
        0x44,
        0x12,
        0x0F,
        0x3E};
    // Satellites send a prefix of the same table; one with 8 bytes stops before the count of days.
    out.append(reinterpret_cast<const char*>(bytes), s.status_bytes);
  }

  // The WOD frame the satellite sends as its `m`-th: it goes round the
  // frames of the surveys it holds. False when it holds none.
  static bool wodFrame(const WodState& wod, int64_t t, int64_t m,
                       const Telemetry& telemetry, SentFrame& frame) {
    // The last survey that is complete: 20000 seconds after the origin, survey 3 is still running
    // and this gives 2.
    const int64_t done = (t - wod.origin) / kSurveySeconds - 1;
    // Rounds up to the first survey that began at or after the list change. A change 9000 seconds
    // after the origin gives 2, since survey 1 had started under the old list.
    const int64_t first_kept =
        (wod.epoch_start - wod.origin + kSurveySeconds - 1) / kSurveySeconds;
    const int64_t lowest = std::max(done - kSurveysKept + 1, first_kept);
    if (done < lowest) return false;
    const int per_frame = recordsPerFrame(wod.list.size());
    // With 6 records to a frame, 100 records need 17 frames and the last one holds 4. Six surveys
    // make a round of 102 frames, about ten minutes at one frame in six seconds.
    const int frames_per_survey = (kSurveyRecords + per_frame - 1) / per_frame;
    const int64_t index = m % ((done - lowest + 1) * frames_per_survey);
    const int64_t survey = lowest + index / frames_per_survey;
    const int64_t first = (index % frames_per_survey) * per_frame;
    const int64_t last = std::min<int64_t>(kSurveyRecords, first + per_frame);
    frame.kind = Kind::kWod;
    frame.time = t;
    frame.first_record = survey * kSurveyRecords + first;
    frame.records = last - first;
    frame.corrupt = 0;
    frame.info.clear();
    for (int64_t r = frame.first_record; r < frame.first_record + frame.records;
         ++r) {
      // Sampled at the record's own time, not the time of sending, so each repeat carries the same
      // bytes.
      const int64_t rt = wod.origin + r * kRecordSeconds;
      appendTime(frame.info, rt);
      for (int id : wod.list)
        frame.info += static_cast<char>(telemetry.sample(id, rt));
    }
    return true;
  }

  // A record index is enough to recognise a repeat, because surveys that began before a list
  // change are never sent again and so no index is used with two lists.
  void keepRecords(WodState& wod, const SentFrame& frame, MissionCounts& sc) {
    for (int64_t r = frame.first_record; r < frame.first_record + frame.records;
         ++r) {
      uint64_t& word = wod.records_seen[static_cast<size_t>(r / 64)];
      const uint64_t bit = uint64_t{1} << (r % 64);
      if ((word & bit) == 0) {
        word |= bit;
        ++sc.wod_distinct_records;
        // Four bytes of time and one for each channel.
        sc.wod_distinct_record_bytes += 4 + wod.list.size();
      }
    }
  }

  static bool inWindow(const Capture& c, int64_t t) {
    return t >= c.window.aos && t <= c.window.los;
  }

  // Opens one tally for the frame, offers it to each capture in range, and may place a conflict
  // beside a copy that arrived sound. A frame with corrupt data is never offered as cuttable, so a
  // cut has no corrupt count to undo.
  void sendToAll(std::vector<Capture>& captures, const SentFrame& frame,
                 std::vector<Tally>& tallies, Random& rng,
                 const FrameEncoder& encoder, SentFrame& alt) {
    const int64_t tally = static_cast<int64_t>(tallies.size());
    tallies.push_back(Tally{frame.kind, frame.time, frame.info.size()});
    for (Capture& c : captures) {
      if (!inWindow(c, frame.time)) continue;
      if (!receive(c, frame, rng, tally, frame.corrupt == 0)) continue;
      ++tallies[tally].receivers;
      // At most one conflict to a frame, and only while the pass is behind its share; the one in
      // twenty spreads them over frames and stations.
      if (placed_conflicts_ < conflicts_due_ && !tallies[tally].has_conflict &&
          rng.oneIn(20)) {
        // The same time again with other bytes: one value or status byte
        // differs.
        alt = frame;
        // For TLM this picks the value byte of a pair: with 24 channels, an odd offset from 5 to
        // 51. For STATUS it is any byte after the time.
        const size_t at =
            frame.kind == Kind::kTlm
                ? 5 + 2 * rng.below(static_cast<uint32_t>(
                              (frame.info.size() - 4) / 2))
                : 4 + rng.below(static_cast<uint32_t>(frame.info.size() - 4));
        alt.info[at] = static_cast<char>(alt.info[at] ^ 0x01);
        // The changed byte may have become a FEND or FESC or stopped being one, so the escapes are
        // worked out again.
        encoder.encode(alt);
        // Follows the original in the same capture and is not cuttable. This also protects the
        // original from the cut at the end of the pass, so both halves of a conflict survive.
        appendSound(c, alt, -1, false);
        tallies[tally].has_conflict = true;
        ++placed_conflicts_;
        MissionCounts& sc = report_.satellites[sat_of_pass_];
        if (frame.kind == Kind::kTlm) {
          ++sc.tlm_conflicts;
          sc.tlm_distinct_bytes += alt.info.size();
        } else {
          ++sc.status_conflicts;
          sc.status_distinct_bytes += alt.info.size();
        }
      }
    }
  }

  // One station's reception of a frame: lost, damaged or sound. True when
  // the capture holds it sound.
  bool receive(Capture& c, const SentFrame& frame, Random& rng, int64_t tally,
               bool cuttable) {
    // Within a minute of either end of the window the signal is weak: 20 in 100 frames are lost
    // instead of 2.
    const bool edge =
        frame.time - c.window.aos < 60 || c.window.los - frame.time < 60;
    if (rng.below(100) < (edge ? 20u : 2u)) return false;
    if (rng.oneIn(300)) stray(c, rng, rng.between(1, 24));
    if (rng.oneIn(700)) {
      // An illegal character in one of the two calls.
      std::string bad = frame.bytes;
      const int at = rng.below(12);
      const int c7 =
          rng.oneIn(2) ? rng.between(0x01, 0x1F) : rng.between(0x7B, 0x7F);
      // Offsets 0 to 5 are the letters of the first call and 6 to 11 those of the second; the step
      // of one skips the SSID byte between them. Characters are stored shifted left by one, and
      // none of those drawn becomes a FEND or FESC.
      bad[2 + (at < 6 ? at : at + 1)] = static_cast<char>(c7 << 1);
      commitLast(c);
      c.bytes += bad;
      ++c.counts.call_sign_damage;
      return false;
    }
    if ((frame.kind == Kind::kTlm || frame.kind == Kind::kStatus) &&
        rng.oneIn(900)) {
      // The closing flag lost in noise: the frame runs on past the limit.
      commitLast(c);
      const size_t start = c.bytes.size();
      c.bytes.append(frame.bytes, 0, frame.bytes.size() - 1);
      const size_t length = static_cast<size_t>(rng.between(255, 300));
      uint64_t corrupt = frame.corrupt;
      // Length is measured from the first address byte, after the FEND and the 00. It ends at 255
      // or more, just over kFrameLimit.
      while (c.bytes.size() - start - 2 < length) {
        uint8_t b = static_cast<uint8_t>(rng.below(256));
        // A FEND would end the frame early, and a FESC would start an escape.
        if (b == kFend || b == kFesc) b = 0x55;
        const size_t offset = c.bytes.size() - start - 2;
        // The TLM reader takes pairs on to the limit, channel numbers
        // above 70 counted as corrupt data.
        const size_t pairs_from = frame.bytes.size() - 3;
        if (frame.kind == Kind::kTlm && (offset - pairs_from) % 2 == 0 &&
            offset < kFrameLimit && b > kMaxTlmChannel)
          ++corrupt;
        c.bytes += static_cast<char>(b);
      }
      c.bytes += static_cast<char>(kFend);
      ++c.counts.frame_length_damage;
      c.counts.corrupt_data += frame.kind == Kind::kTlm ? corrupt : 0;
      return false;
    }
    appendSound(c, frame, tally, cuttable);
    return true;
  }

  // Adds a whole frame and counts it. The start must be taken before the bytes are added, and
  // callers that pass -1 as the tally must not ask for a cuttable frame.
  void appendSound(Capture& c, const SentFrame& frame, int64_t tally,
                   bool cuttable) {
    commitLast(c);
    if (cuttable) {
      c.last_start = c.bytes.size();
      c.last_tally = tally;
      c.last_escapes = frame.escapes;
    }
    c.bytes += frame.bytes;
    c.counts.escaped_bytes += frame.escapes;
    c.counts.corrupt_data += frame.corrupt;
    switch (frame.kind) {
      case Kind::kTlm:
        ++c.counts.tlm_received;
        break;
      case Kind::kStatus:
        ++c.counts.status_received;
        break;
      case Kind::kWodch:
        ++c.counts.wodch_received;
        break;
      case Kind::kWod:
        ++c.counts.wod_received;
        c.counts.wod_records_received += static_cast<uint64_t>(frame.records);
        break;
    }
  }

  // Must run before anything is added to a capture, since a cut shortens it from last_start and
  // would otherwise take the later bytes along.
  static void commitLast(Capture& c) { c.last_tally = -1; }

  // Bytes that belong to no frame, closed by a FEND so that the next frame starts cleanly. The
  // count must be at least 1.
  void stray(Capture& c, Random& rng, int count) {
    commitLast(c);
    for (int i = 0; i < count; ++i) {
      uint8_t b = static_cast<uint8_t>(rng.below(256));
      // After a FEND, a 00 would start a frame.
      if (b == kFend || (i == 0 && b == 0)) b = 0x3F;
      c.bytes += static_cast<char>(b);
    }
    c.bytes += static_cast<char>(kFend);
    ++c.counts.stray_pieces;
  }

  const MissionOptions& options_;
  const MissionSink& sink_;
  MissionReport report_;
  // setRates fixes the rates once for all satellites, and runSatellite gives each satellite its
  // own phases.
  Rate tlm_rate_, status_rate_, wod_rate_;
  uint64_t passes_ = 0;
  uint64_t pass_number_ = 0;
  uint64_t conflicts_due_ = 0;
  uint64_t placed_conflicts_ = 0;
  int sat_of_pass_ = 0;
};

}  // namespace

// The index is not checked; it must lie from 0 to kMissionSatellites - 1.
const char* missionSatelliteName(int satellite) {
  return satellites()[satellite].name;
}

const char* missionStationCall(int station) { return kStations[station].call; }

// Calls the sink during the run, once for each capture, satellite by satellite and in time order
// of the passes. A sink that returns false ends the run early.
MissionReport generateMission(const MissionOptions& options,
                              const MissionSink& sink) {
  return MissionGenerator(options, sink).run();
}

namespace {

std::string isoTime(int64_t t) {
  const Civil d = civil(t);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", d.year,
                d.month, d.day, d.hour, d.minute,
                static_cast<int>(((t % 60) + 60) % 60));
  return text;
}

void line(std::string& out, const std::string& key, uint64_t value) {
  out += key;
  out += ' ';
  out += std::to_string(value);
  out += '\n';
}

// The keys of one satellite's counts, or of the whole mission's.
void countLines(std::string& out, const std::string& prefix,
                const MissionCounts& c) {
  line(out, prefix + "files", c.files);
  line(out, prefix + "bytes", c.bytes);
  line(out, prefix + "passes", c.passes);
  line(out, prefix + "frames", c.frames());
  line(out, prefix + "tlm.received", c.tlm_received);
  line(out, prefix + "status.received", c.status_received);
  line(out, prefix + "wodch.received", c.wodch_received);
  line(out, prefix + "wod.received", c.wod_received);
  line(out, prefix + "wod.records_received", c.wod_records_received);
  line(out, prefix + "damaged", c.damaged());
  line(out, prefix + "damage.corrupt_data", c.corrupt_data);
  line(out, prefix + "damage.frame_length", c.frame_length_damage);
  line(out, prefix + "damage.call_sign", c.call_sign_damage);
  line(out, prefix + "cut", c.cut_frames);
  line(out, prefix + "stray", c.stray_pieces);
  line(out, prefix + "escaped", c.escaped_bytes);
  line(out, prefix + "tlm.distinct", c.tlm_distinct);
  line(out, prefix + "tlm.conflicts", c.tlm_conflicts);
  line(out, prefix + "tlm.distinct_bytes", c.tlm_distinct_bytes);
  line(out, prefix + "status.distinct", c.status_distinct);
  line(out, prefix + "status.conflicts", c.status_conflicts);
  line(out, prefix + "status.distinct_bytes", c.status_distinct_bytes);
  line(out, prefix + "conflicts", c.tlm_conflicts + c.status_conflicts);
  line(out, prefix + "wod.distinct_records", c.wod_distinct_records);
  line(out, prefix + "wod.distinct_record_bytes", c.wod_distinct_record_bytes);
  line(out, prefix + "wodch.distinct_lists", c.wodch_distinct_lists);
  // Without a TLM or STATUS frame the times were never set, so the two lines are left out.
  if (c.tlm_distinct + c.status_distinct > 0) {
    out += prefix + "first " + isoTime(c.first_time) + "\n";
    out += prefix + "last " + isoTime(c.last_time) + "\n";
  }
}

}  // namespace

// A summary line for people, then lines of key and value: the whole mission without a prefix, each
// satellite under its name, and files and bytes for each station under its call.
std::string missionReportText(const MissionOptions& options,
                              const MissionReport& report) {
  const MissionCounts& t = report.total;
  char summary[512];
  std::snprintf(summary, sizeof summary,
                "mission of %d days, %d stations, seed %" PRIu64 ": %" PRIu64
                " files, %" PRIu64 " bytes, %" PRIu64
                " frames received, %" PRIu64 " distinct TLM, %" PRIu64
                " distinct STATUS, %" PRIu64 " distinct WOD records, %" PRIu64
                " conflicts\n",
                options.days, options.stations, options.seed, t.files, t.bytes,
                t.frames(), t.tlm_distinct, t.status_distinct,
                t.wod_distinct_records, t.tlm_conflicts + t.status_conflicts);
  std::string out = summary;
  countLines(out, "", t);
  for (int sat = 0; sat < kMissionSatellites; ++sat)
    countLines(out, std::string(missionSatelliteName(sat)) + ".",
               report.satellites[sat]);
  for (size_t s = 0; s < report.stations.size(); ++s) {
    const std::string call = missionStationCall(static_cast<int>(s));
    line(out, call + ".files", report.stations[s].files);
    line(out, call + ".bytes", report.stations[s].bytes);
  }
  return out;
}

bool writeMission(const MissionOptions& options, const std::string& dir,
                  MissionReport* report, std::string* err) {
  namespace fs = std::filesystem;
  // The result at the end is read from this string, so old text must go, and a failure inside the
  // sink has to leave a message here.
  err->clear();
  std::error_code ec;
  // A directory that exists is accepted if empty, so captures of two missions never mix.
  if (fs::exists(dir, ec)) {
    if (!fs::is_directory(dir, ec)) {
      *err = dir + ": not a directory";
      return false;
    }
    if (!fs::is_empty(dir, ec)) {
      *err = dir + ": not empty; a mission goes into a new directory";
      return false;
    }
  }
  fs::create_directories(dir, ec);
  if (ec) {
    *err = dir + ": " + ec.message();
    return false;
  }
  // Spares a call to create_directories when consecutive captures go to the same station and year.
  std::string made;  // the last directory made
  *report = generateMission(options, [&](const MissionCapture& capture) {
    const fs::path path = fs::path(dir) / capture.path;
    const std::string parent = path.parent_path().string();
    if (parent != made) {
      fs::create_directories(parent, ec);
      if (ec) {
        *err = parent + ": " + ec.message();
        return false;
      }
      made = parent;
    }
    FileSink file(path.string());
    file.write(capture.bytes);
    return file.close(err);
  });
  return err->empty();
}

}  // namespace capture_builder
