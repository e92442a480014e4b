// The mission generator: its printed counts are checked against what the
// suite's own frame readers find in every capture, with the archive's
// identity rules applied independently here.
#include "tools/mission_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/capture/capture_stream.h"
#include "core/capture/damage_reporter.h"
#include "core/capture/frame_header.h"
#include "status/status_frames.h"
#include "tests/support/test_dirs.h"
#include "tlm/tlm_frames.h"
#include "tools/capture_builder.h"
#include "wod/wod_frames.h"
#include "wod/wod_table.h"

namespace capture_builder {
namespace {

namespace fs = std::filesystem;

// The first line is dropped; each later one is split at its first space, so "conflicts 7" is
// stored as key conflicts with text 7. Lines without a space are passed over, and a repeated key
// keeps its last value.
std::map<std::string, std::string> parseReport(const std::string& text) {
  std::map<std::string, std::string> keys;
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);  // the summary
  while (std::getline(in, line)) {
    const size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    keys[line.substr(0, space)] = line.substr(space + 1);
  }
  return keys;
}

// The information field from the cursor to the closing FEND, unescaped.
std::string contentAt(const core::FrameBytes& bytes) {
  std::string content;
  // takeDataByte returns the position after the byte it decoded, two bytes on for an escape pair,
  // so FEND is tested only between data bytes. Only the local pointer moves.
  for (const uint8_t* p = bytes.at; p < bytes.end && *p != core::kFend;) {
    uint8_t data;
    p = core::takeDataByte(p, &data);
    content += static_cast<char>(data);
  }
  return content;
}

// This text is the identity of a list in the sets below. It keeps the order of the ids, so the
// same channels in another order make a different list.
std::string listText(const wod::WodChannelList& list) {
  std::string text;
  for (int i = 0; i < list.count; ++i)
    text += wod::channelIdText(list.ids[i]) + " ";
  return text;
}

// The defaulted comparison orders by satellite, then by time, which is what lets Key index the
// maps and sets in Found.
struct Key {
  std::string satellite;
  int32_t time;
  auto operator<=>(const Key&) const = default;
};

// What an archive of the captures holds, found frame by frame.
struct Found {
  std::map<std::string, uint64_t> counts;  // by report key
  // Each key holds the different contents met under it. A repeat with equal bytes changes nothing;
  // a second content is a conflict.
  std::map<Key, std::set<std::string>> tlm, status;
  // The same satellite and time under two channel lists make two records. The channel values play
  // no part in the identity.
  std::set<std::pair<Key, std::string>> records;  // with the channel list
  std::set<std::pair<std::string, std::string>> lists;
  std::map<Key, std::set<std::string>> tlm_files;  // which captures hold it
  std::map<Key, std::set<std::string>> record_files;
  std::map<std::string, std::vector<int32_t>> tlm_times;  // by capture
};

// Reads one file in four passes, reopening the stream for each: TLM, STATUS, WODCH, then WOD.
// Received totals are added under the report's key names while the sets collect identities, so
// calls for further files build up the same Found.
void readCapture(const std::string& path, const std::string& name,
                 Found& found) {
  core::CaptureStream stream(core::kLongHeaderCapacity);
  // A failed ASSERT_TRUE returns from the lambda alone: the test is marked failed and this pass is
  // skipped, but the later passes still run.
  auto walk = [&](auto&& body) {
    ASSERT_TRUE(stream.open(path).ok()) << path;
    body();
    ASSERT_TRUE(stream.close().ok()) << path;
  };
  std::map<std::string, uint64_t>& n = found.counts;
  n["files"] += 1;
  n["bytes"] += fs::file_size(path);

  // TLM, as VALTAB reads them: its damage counts are the file's.
  core::CountingReporter tlm_damage;
  tlm::TlmReading reading;
  walk([&] {
    core::walkAllFrames(
        stream, tlm_damage, core::FrameKind::kTlm, [&](core::CaptureStream& s) {
          // Taken before readTlmBody, which reads on from the cursor that contentAt starts at.
          const std::string content = contentAt(s.frameBytes());
          // Set from the callback, so a frame for which readTlmBody delivers nothing stays out of
          // the received counts and the sets.
          bool complete = false;
          tlm::readTlmBody(s, tlm_damage, reading,
                           [&](const tlm::TlmFrame&) { complete = true; });
          if (!complete) return;
          const Key key{reading.satellite_name, reading.seconds};
          found.tlm[key].insert(content);
          found.tlm_files[key].insert(name);
          found.tlm_times[name].push_back(reading.seconds);
          ++n["tlm.received"];
          ++n[key.satellite + ".tlm.received"];
        });
  });
  n["damage.corrupt_data"] += tlm_damage.counts().corrupt_data;
  n["damage.call_sign"] += tlm_damage.counts().call_sign;
  n["damage.frame_length"] += tlm_damage.counts().frame_length;

  // STATUS: its walk adds the STATUS frames over length (two-address
  // frames never fail the length test in their address field).
  core::CountingReporter status_damage;
  statusdump::StatusFrameTable table;
  walk([&] {
    core::walkAllFrames(
        stream, status_damage, core::FrameKind::kStatus,
        [&](core::CaptureStream& s) {
          const std::string content = contentAt(s.frameBytes());
          bool complete = false;
          statusdump::readStatusBody(
              s, status_damage, table,
              [&](const statusdump::StatusFrame&) { complete = true; });
          if (!complete) return;
          found.status[{table.satellite_name, table.seconds}].insert(content);
          ++n["status.received"];
        });
  });
  // Only the length count is added; corrupt_data and call_sign stay those of the TLM pass.
  n["damage.frame_length"] += status_damage.counts().frame_length;

  // Every WODCH list, and the WOD records read with the first one.
  core::CountingReporter quiet;
  // All lists go into found.lists, but the first one fixes the record layout for the WOD pass, so
  // this pass must finish before that one starts.
  wod::WodChannelList first;
  bool have_first = false;
  walk([&] {
    core::walkAllFrames(
        stream, quiet, core::FrameKind::kWodChannels,
        [&](core::CaptureStream& s) {
          const std::string satellite(core::satelliteNameIn(s.header(), 9));
          wod::WodChannelList list;
          if (wod::readWodChannelList(s, quiet, &list) !=
              wod::ChannelListResult::kRead)
            return;
          ++n["wodch.received"];
          found.lists.insert({satellite, listText(list)});
          if (!have_first) first = list;
          have_first = true;
        });
  });
  walk([&] {
    wod::WodRecordTable records;
    std::string satellite;
    core::walkAllFrames(
        stream, quiet, core::FrameKind::kWodRecords,
        [&](core::CaptureStream& s) {
          ASSERT_TRUE(have_first) << name << ": WOD without a WODCH frame";
          // Reset for each frame to the width of the first list, so that count() below stands for
          // this frame alone.
          records.reset(first.count);
          wod::readWodRecords(s, quiet, first, records, &satellite);
          ++n["wod.received"];
          // This total grows with each copy received, while the set keeps a record heard in three
          // captures once. Record numbers start at 1, so the loop includes count() itself.
          n["wod.records_received"] += records.count();
          for (size_t r = 1; r <= records.count(); ++r) {
            const Key key{satellite, records.time(r)};
            found.records.insert({key, listText(first)});
            found.record_files[key].insert(name);
          }
        });
  });
}

Found readMission(const std::string& dir) {
  Found found;
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) files.push_back(entry.path());
  // Directory iteration has no fixed order; sorting makes the reading order the same on each run.
  std::sort(files.begin(), files.end());
  for (const fs::path& f : files)
    readCapture(f.string(), fs::relative(f, dir).string(), found);

  std::map<std::string, uint64_t>& n = found.counts;
  auto distinct = [&](const char* kind,
                      const std::map<Key, std::set<std::string>>& frames) {
    for (const auto& [key, contents] : frames) {
      // Each key is counted twice, once under the plain name and once under the satellite's, such
      // as tlm.distinct and PACSAT.tlm.distinct.
      for (const std::string& prefix : {std::string(), key.satellite + "."}) {
        ++n[prefix + kind + ".distinct"];
        // A key exists only once a content was inserted, so the size is at least 1 and the
        // subtraction cannot wrap. Three contents under one key are two conflicts, and the bytes
        // of all three are added below.
        n[prefix + kind + ".conflicts"] += contents.size() - 1;
        for (const std::string& c : contents)
          n[prefix + kind + ".distinct_bytes"] += c.size();
      }
    }
  };
  distinct("tlm", found.tlm);
  distinct("status", found.status);
  for (const auto& [key, list] : found.records) {
    ++n["wod.distinct_records"];
    ++n[key.satellite + ".wod.distinct_records"];
  }
  for (const auto& [satellite, list] : found.lists) {
    ++n["wodch.distinct_lists"];
    ++n[satellite + ".wodch.distinct_lists"];
  }
  // Has to follow both distinct calls; before them these keys would read as zero.
  n["conflicts"] = n["tlm.conflicts"] + n["status.conflicts"];
  return found;
}

// Owns the temporary directory along with the results, so a test can go on reading the captures
// after runMission returns. The exit code stays -1 until the program has run.
struct MissionRun {
  test_support::ScopedTempDir tmp;
  std::string dir;
  std::map<std::string, std::string> report;
  int exit_code = -1;
};

// Puts the mode in front of the options and the output directory behind them. The exit code is
// only stored; callers assert it before they rely on the report.
void runMission(const std::vector<std::string>& args, MissionRun& run) {
  run.dir = run.tmp.file("M");
  std::vector<std::string> all = {"mission"};
  all.insert(all.end(), args.begin(), args.end());
  all.push_back(run.dir);
  const test_support::RunResult r = test_support::runProgram(
      test_support::binaryPath("make_capture"), all, "", run.tmp.path());
  run.exit_code = r.exit_code;
  run.report = parseReport(r.output);
}

uint64_t number(const std::map<std::string, std::string>& report,
                const std::string& key) {
  auto it = report.find(key);
  // A missing key fails the test but gives zero instead of reading through the end iterator, so
  // the remaining keys are still checked.
  EXPECT_NE(it, report.end()) << key;
  return it == report.end() ? 0 : std::stoull(it->second);
}

TEST(MissionTest, PrintsTheCountsAnArchiveMustEndWith) {
  MissionRun run;
  runMission(
      {"--days", "4", "--stations", "4", "--seed", "11", "--conflicts", "7"},
      run);
  ASSERT_EQ(run.exit_code, 0);
  const Found found = readMission(run.dir);

  std::vector<std::string> keys = {"files",
                                   "bytes",
                                   "tlm.received",
                                   "status.received",
                                   "wodch.received",
                                   "wod.received",
                                   "wod.records_received",
                                   "damage.corrupt_data",
                                   "damage.frame_length",
                                   "damage.call_sign",
                                   "tlm.distinct",
                                   "tlm.conflicts",
                                   "tlm.distinct_bytes",
                                   "status.distinct",
                                   "status.conflicts",
                                   "status.distinct_bytes",
                                   "conflicts",
                                   "wod.distinct_records",
                                   "wodch.distinct_lists"};
  for (const char* sat : {"PACSAT", "DOVE", "WEBER", "LUSAT"}) {
    for (const char* key :
         {"tlm.received", "tlm.distinct", "tlm.conflicts", "status.distinct",
          "status.conflicts", "wod.distinct_records", "wodch.distinct_lists"})
      keys.push_back(std::string(sat) + "." + key);
  }
  for (const std::string& key : keys) {
    // A key the captures never produced counts as zero, as with DOVE's WOD records. The report
    // must still print it, since number fails on a missing key.
    auto it = found.counts.find(key);
    EXPECT_EQ(number(run.report, key),
              it == found.counts.end() ? 0 : it->second)
        << key;
  }
  EXPECT_EQ(number(run.report, "conflicts"), 7u);
  // The printed total covers the frames received in the four kinds, so frames dropped as damaged
  // are not part of it.
  EXPECT_EQ(number(run.report, "frames"),
            number(run.report, "tlm.received") +
                number(run.report, "status.received") +
                number(run.report, "wodch.received") +
                number(run.report, "wod.received"));
  EXPECT_EQ(number(run.report, "DOVE.wod.received"), 0u);
  // The time of day is taken from the value itself, so this checks the date, which fills the first
  // 11 characters, and that at most 9 more follow.
  EXPECT_EQ(run.report["first"],
            "1992-01-01T" + run.report["first"].substr(11, 9));

  // A mission of this size has every kind of damage, and the overlaps and
  // repeats an archive is for.
  for (const char* key : {"damage.corrupt_data", "damage.frame_length",
                          "damage.call_sign", "cut", "stray", "escaped"})
    EXPECT_GT(number(run.report, key), 0u) << key;
  // Splits the distinct TLM frames into those found in several captures and those in one. Each
  // group must exceed a tenth, so the mission has both overlap between captures and frames that
  // only one holds.
  size_t shared = 0, alone = 0;
  for (const auto& [key, files] : found.tlm_files)
    (files.size() > 1 ? shared : alone) += 1;
  EXPECT_GT(shared, found.tlm_files.size() / 10);
  EXPECT_GT(alone, found.tlm_files.size() / 10);
  size_t resent = 0;
  for (const auto& [key, files] : found.record_files) {
    // Captures of different passes: another minute in the name.
    std::set<std::string> minutes;
    // The first eight characters of the file name are month, day, hour and minute. The station's
    // directory is left out, so two stations that began in the same minute count once.
    for (const std::string& f : files)
      minutes.insert(fs::path(f).filename().string().substr(0, 8));
    // The comparison adds 1 or 0, so resent counts the records found under at least two different
    // minutes.
    resent += minutes.size() > 1;
  }
  EXPECT_GT(resent, found.record_files.size() / 2);
  // Lists change now and then: more lists than satellites with WOD.
  EXPECT_GT(number(run.report, "wodch.distinct_lists"), 3u);
}

TEST(MissionTest, SameOptionsSameBytes) {
  // Copies each capture into a map by path, so that two runs can be compared as a whole after the
  // generator has returned.
  auto collect = [](const MissionOptions& options, MissionReport* report) {
    std::map<std::string, std::string> files;
    *report = generateMission(options, [&](const MissionCapture& c) {
      files[c.path] = std::string(c.bytes);
      return true;
    });
    return files;
  };
  MissionOptions options;
  options.days = 2;
  options.stations = 3;
  options.seed = 5;
  options.conflicts = 2;
  MissionReport a, b, c;
  const auto first = collect(options, &a);
  EXPECT_EQ(first, collect(options, &b));
  EXPECT_EQ(missionReportText(options, a), missionReportText(options, b));
  options.seed = 6;
  EXPECT_NE(first, collect(options, &c));

  // make_capture writes those very bytes.
  MissionRun run;
  // These arguments repeat the options of the first run; a change to one needs the same change to
  // the other, or the comparison below fails.
  runMission(
      {"--days", "2", "--stations", "3", "--seed", "5", "--conflicts", "2"},
      run);
  ASSERT_EQ(run.exit_code, 0);
  std::map<std::string, std::string> written;
  for (const auto& entry : fs::recursive_directory_iterator(run.dir))
    if (entry.is_regular_file())
      written[fs::relative(entry.path(), run.dir).string()] =
          test_support::readFile(entry.path().string());
  // Comparing whole maps also catches a file that is missing, extra or under another path.
  EXPECT_EQ(written, first);
}

TEST(MissionTest, StationsCaptureRealisticPasses) {
  MissionOptions options;
  options.days = 3;
  options.stations = 5;
  options.seed = 2;
  std::map<std::string, std::vector<int32_t>> times;  // TLM times by path
  // The file extension names the satellite. The map checks both that the extension is known and
  // that the frames inside come from that satellite.
  const std::map<std::string, std::string> codes = {
      {"16R", "PACSAT"}, {"17R", "DOVE"}, {"18R", "WEBER"}, {"19R", "LUSAT"}};
  std::map<std::string, int> per_station_satellite;
  generateMission(options, [&](const MissionCapture& c) {
    // CALL/YYYY/MMDDhhmm.1xR
    const fs::path p(c.path);
    const std::string call = p.begin()->string();
    const std::string name = p.filename().string();
    EXPECT_EQ(std::distance(p.begin(), p.end()), 3) << c.path;
    EXPECT_EQ((++p.begin())->string(), "1992");
    // Eight digits, a dot and a three-character extension make 12, and substr(9) is the extension.
    EXPECT_EQ(name.size(), 12u);
    EXPECT_EQ(codes.count(name.substr(9)), 1u) << c.path;
    ++per_station_satellite[call + name.substr(9)];

    core::CaptureStream stream(core::kLongHeaderCapacity);
    stream.open(std::make_unique<core::MemorySource>(std::string(c.bytes)));
    core::CountingReporter quiet;
    tlm::TlmReading reading;
    std::vector<int32_t>& t = times[c.path];
    tlm::walkTlmFrames(stream, quiet, reading,
                       [&](const tlm::TlmFrame& f) { t.push_back(f.seconds); });
    EXPECT_EQ(reading.satellite_name, codes.at(name.substr(9))) << c.path;
    // The name is the minute the capture began.
    if (t.empty()) {
      // Leaves early because front() below needs at least one time. Returning true lets the
      // remaining captures be checked.
      ADD_FAILURE() << c.path << ": no TLM frame";
      return true;
    }
    // A name such as 01020304.16R reads as 2 January, 03:04:00. The first TLM frame may not be
    // earlier than that and must come less than 180 seconds later.
    const int32_t named = utcSeconds(
        1992, std::stoi(name.substr(0, 2)), std::stoi(name.substr(2, 2)),
        std::stoi(name.substr(4, 2)), std::stoi(name.substr(6, 2)), 0);
    EXPECT_GE(t.front(), named);
    EXPECT_LT(t.front(), named + 180);
    return true;
  });
  // Five stations times four satellites: each pair must have at least one capture.
  EXPECT_EQ(per_station_satellite.size(), 5u * 4);
  for (const auto& [station_satellite, files] : per_station_satellite) {
    // 4 to 6 passes a day, a few missed.
    EXPECT_GE(files, 3 * 3) << station_satellite;
    EXPECT_LE(files, 3 * 7) << station_satellite;
  }
  for (const auto& [path, t] : times) {
    EXPECT_TRUE(std::is_sorted(t.begin(), t.end())) << path;
    // Whole minutes, rounded down: a span of 15 minutes 59 seconds still counts as 15, while 7
    // minutes 59 seconds is too short.
    const int32_t minutes = (t.back() - t.front()) / 60;
    EXPECT_GE(minutes, 8) << path;
    EXPECT_LE(minutes, 15) << path;
  }
}

TEST(MissionTest, RefusesBadArgumentsAndDirectoriesInUse) {
  test_support::ScopedTempDir dir;
  const std::string tool = test_support::binaryPath("make_capture");
  // The rows leave out a required option, give zero days, ask for 33 stations, pass a conflict
  // count that is not a number and name an unknown option.
  const std::vector<std::vector<std::string>> bad = {
      {"mission", "--stations", "3", "--seed", "1", "M"},
      {"mission", "--days", "0", "--stations", "3", "--seed", "1", "M"},
      {"mission", "--days", "2", "--stations", "33", "--seed", "1", "M"},
      {"mission", "--days", "2", "--stations", "3", "M"},
      {"mission", "--days", "2", "--stations", "3", "--seed", "1",
       "--conflicts", "x", "M"},
      {"mission", "--days", "2", "--stations", "3", "--seed", "1", "--bogus",
       "1", "M"},
  };
  for (const auto& args : bad) {
    test_support::RunResult r =
        test_support::runProgram(tool, args, "", dir.path());
    EXPECT_EQ(r.exit_code, 2) << r.output;
    EXPECT_NE(r.output.find("make_capture mission --days D"),
              std::string::npos);
    EXPECT_FALSE(test_support::fileExists(dir.file("M")));
  }
  // Nothing is written into a directory that holds anything.
  fs::create_directory(dir.file("M"));
  test_support::writeFile(dir.file("M/KEEP.TXT"), "mine");
  test_support::RunResult r = test_support::runProgram(
      tool, {"mission", "--days", "1", "--stations", "1", "--seed", "1", "M"},
      "", dir.path());
  // A refused directory exits with 1, apart from the 2 for bad arguments above.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.output.find("not empty"), std::string::npos) << r.output;
  EXPECT_EQ(test_support::listDir(dir.file("M")),
            std::vector<std::string>{"KEEP.TXT"});
}

TEST(MissionTest, DensityScalesTheDistinctFrames) {
  MissionOptions options;
  options.days = 2;
  options.stations = 3;
  options.seed = 3;
  options.frames_per_day = 15000;
  const MissionReport report =
      generateMission(options, [](const MissionCapture&) { return true; });
  // The total covers two days, so it is halved, with 2.0 to keep the fraction. TLM and STATUS
  // frames count together, and the result must lie between 13500 and 16500.
  const double per_day =
      (report.total.tlm_distinct + report.total.status_distinct) / 2.0;
  EXPECT_GT(per_day, 15000 * 0.9);
  EXPECT_LT(per_day, 15000 * 1.1);
  EXPECT_FALSE(report.density_capped);
}

}  // namespace
}  // namespace capture_builder
