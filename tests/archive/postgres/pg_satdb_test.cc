// satdb over a real PostgreSQL server: the same bytes as over SQLite, many
// importers at once, and the faults of a server shared over a network.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "archive/live_feed.h"
#include "core/process/exit_code.h"
#include "tests/archive/archive_support.h"
#include "tests/archive/postgres/pg_server.h"
#include "tests/recorder/recorder_fixture.h"
#include "tests/support/test_dirs.h"
#include "tools/capture_builder.h"
#include "tools/mission_builder.h"

namespace {

namespace exit_code = core::exit_code;
using archive_test::PgServer;
using test_support::RunResult;

RunResult satdb(const std::vector<std::string>& args) {
  return test_support::runProgram(test_support::binaryPath("satdb"), args, "",
                                  "/", std::chrono::seconds(300));
}

size_t lineCount(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Where two long texts part, for a readable failure.
std::string firstDifference(const std::string& a, const std::string& b) {
  if (a == b) return std::string();
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  const size_t line =
      a.rfind('\n', at) == std::string::npos ? 0 : a.rfind('\n', at) + 1;
  return "at byte " + std::to_string(at) + ": \"" + a.substr(line, 120) +
         "\" vs \"" + b.substr(line, 120) + "\"";
}

std::vector<std::string> filesUnder(const std::string& dir) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string writeMission(const test_support::ScopedTempDir& dir, int days,
                         int stations, uint64_t conflicts) {
  capture_builder::MissionOptions options;
  options.days = days;
  options.stations = stations;
  options.seed = 20;
  options.conflicts = conflicts;
  capture_builder::MissionReport report;
  std::string err;
  const std::string path = dir.file("mission");
  EXPECT_TRUE(capture_builder::writeMission(options, path, &report, &err))
      << err;
  return path;
}

// What the reading commands print of an archive; WOD only when its
// columns cannot depend on the order lists arrived in.
std::vector<std::pair<std::string, std::string>> readings(const std::string& db,
                                                          bool with_wod) {
  std::vector<std::pair<std::string, std::string>> out;
  auto add = [&](const std::string& what, std::vector<std::string> args) {
    args.insert(args.begin(), {"--db", db});
    const RunResult run = satdb(args);
    out.emplace_back(
        what, "exit " + std::to_string(run.exit_code) + "\n" + run.output);
  };
  add("list", {"list"});
  add("passes", {"passes"});
  add("passes of a day", {"passes", "--sat", "PACSAT", "--from", "1992-01-02",
                          "--to", "1992-01-03"});
  for (int s = 0; s < capture_builder::kMissionSatellites; ++s) {
    const std::string sat = capture_builder::missionSatelliteName(s);
    add(sat + " tlm", {"export", "--sat", sat});
    add(sat + " status", {"export", "--sat", sat, "--kind", "status"});
    if (with_wod) {
      add(sat + " wod", {"export", "--sat", sat, "--kind", "wod", "--raw"});
    }
  }
  add("tlm jsonl",
      {"export", "--sat", "PACSAT", "--format", "jsonl", "--channels",
       "0,1,2,40", "--from", "1992-01-01T12:00:00Z", "--to", "1992-01-02"});
  add("status tsv",
      {"export", "--sat", "DOVE", "--kind", "status", "--format", "tsv"});
  return out;
}

// The mission imported into SQLite by one importer, station NET; empty
// when that failed.
std::string sqliteOf(const test_support::ScopedTempDir& dir,
                     const std::string& mission) {
  const std::string db = dir.file("one.sqlite");
  const RunResult run =
      satdb({"--db", db, "import", "--quiet", "--station", "NET", mission});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  return run.exit_code == 0 ? db : std::string();
}

void storeCoefficients(const std::string& db, const std::string& file) {
  for (int s = 0; s < capture_builder::kMissionSatellites; ++s) {
    const RunResult run =
        satdb({"--db", db, "coefficients",
               capture_builder::missionSatelliteName(s), file});
    ASSERT_EQ(run.exit_code, 0) << run.output;
  }
}

void expectSameReadings(const std::string& sqlite, const std::string& pg,
                        bool with_wod) {
  const auto a = readings(sqlite, with_wod);
  const auto b = readings(pg, with_wod);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_TRUE(a[i].second == b[i].second)
        << a[i].first << ": " << firstDifference(a[i].second, b[i].second);
    EXPECT_GT(lineCount(a[i].second), 1u) << a[i].first << a[i].second;
  }
}

TEST(PgSatdb, GivesTheBytesOfSqliteForOneMission) {
  ARCHIVE_TEST_NEED_PG(server);
  test_support::ScopedTempDir dir;
  const std::string mission = writeMission(dir, 2, 3, 6);
  const std::string coefficients = dir.file("COEF");
  test_support::writeFile(coefficients, archive_test::coefficientText(71));
  const std::string sqlite = dir.file("one.sqlite");
  const std::string database = server->createDatabase();
  const std::string pg = server->uri(database);
  ASSERT_EQ(satdb({"--db", pg, "init"}).exit_code, 0);
  for (const std::string& db : {sqlite, pg}) {
    storeCoefficients(db, coefficients);
    for (int s = 0; s < 3; ++s) {
      const std::string call = capture_builder::missionStationCall(s);
      const RunResult run = satdb({"--db", db, "import", "--quiet", "--station",
                                   call, mission + "/" + call});
      ASSERT_EQ(run.exit_code, 0) << run.output;
    }
  }
  expectSameReadings(sqlite, pg, true);
  // Conflicts were met and kept.
  EXPECT_EQ(server->query(database, "SELECT count(*) > 0 FROM conflict"),
            "t\n");
  // Again: every file is known, nothing changes.
  const RunResult again = satdb({"--db", pg, "import", mission});
  EXPECT_EQ(again.exit_code, 0) << again.output;
  EXPECT_NE(again.output.find("0 files imported"), std::string::npos)
      << again.output;
  expectSameReadings(sqlite, pg, true);
}

TEST(PgSatdb, EightImportersAtOnceKeepEachFrameOnce) {
  ARCHIVE_TEST_NEED_PG(server);
  test_support::ScopedTempDir dir;
  const std::string mission = writeMission(dir, 4, 4, 0);
  const std::vector<std::string> files = filesUnder(mission);
  const std::string sqlite = sqliteOf(dir, mission);
  ASSERT_FALSE(sqlite.empty());
  const std::string database = server->createDatabase();
  const std::string pg = server->uri(database);
  // No init: the importers race to make the schema too.
  constexpr size_t kImporters = 8;
  const size_t per = files.size() / kImporters;
  std::vector<std::unique_ptr<test_support::BackgroundRun>> runs;
  for (size_t i = 0; i < kImporters; ++i) {
    // Each takes its share and the first quarter of its neighbour's.
    std::vector<std::string> args = {"--db",      pg,    "import", "--quiet",
                                     "--station", "NET", "--jobs", "2"};
    const size_t begin = i * per;
    const size_t end = i + 1 == kImporters
                           ? files.size()
                           : std::min(files.size(), begin + per + per / 4);
    for (size_t f = begin; f < end; ++f) args.push_back(files[f]);
    if (i + 1 == kImporters) {
      for (size_t f = 0; f < per / 4; ++f) args.push_back(files[f]);
    }
    runs.push_back(std::make_unique<test_support::BackgroundRun>(
        test_support::binaryPath("satdb"), args, "", "/"));
  }
  for (auto& run : runs) {
    const RunResult result = run->finish(std::chrono::seconds(300));
    EXPECT_EQ(result.exit_code, 0) << result.output;
  }
  EXPECT_EQ(server->query(database, "SELECT count(*) FROM reception"),
            std::to_string(files.size()) + "\n");
  EXPECT_EQ(server->query(database,
                          "SELECT count(*) FROM (SELECT DISTINCT hash, size "
                          "FROM reception) r"),
            std::to_string(files.size()) + "\n");
  // WOD columns follow the order lists arrived in, which racing writers
  // decide; the counts of `list` hold its records.
  expectSameReadings(sqlite, pg, false);
}

TEST(PgSatdb, FourLiveFeedsAtOnceKeepEachFrameOnce) {
  ARCHIVE_TEST_NEED_PG(server);
  test_support::ScopedTempDir dir;
  const std::string mission = writeMission(dir, 2, 4, 0);
  const std::string sqlite = dir.file("one.sqlite");
  const std::string pg = server->uri(server->createDatabase());
  ASSERT_EQ(satdb({"--db", pg, "init"}).exit_code, 0);
  // Four recorders, a station each, their passes frame by frame; the same
  // captures imported into SQLite afterwards are the reference.
  std::vector<std::string> failures(4);
  std::vector<std::thread> recorders;
  for (int s = 0; s < 4; ++s) {
    const std::string call = capture_builder::missionStationCall(s);
    recorders.emplace_back([&, s, call] {
      for (const std::string& path : filesUnder(mission + "/" + call)) {
        const std::string bytes = test_support::readFile(path);
        std::vector<std::string> frames = archive_test::kissFrames(bytes);
        // A frame cut at loss of signal never got its closing FEND.
        if (!bytes.empty() && bytes.back() != '\xC0' && !frames.empty()) {
          frames.pop_back();
        }
        std::unique_ptr<archive::LiveFeed> feed;
        archive::Outcome outcome =
            archive::LiveFeed::open(pg, call, path + ".part", &feed);
        for (size_t f = 0; outcome.ok() && f < frames.size(); ++f) {
          feed->addFrame(frames[f]);
          if (f % 40 == 39) outcome = feed->flush();
        }
        if (outcome.ok()) outcome = feed->finish(path);
        if (!outcome.ok()) {
          failures[s] = path + ": " + outcome.message();
          return;
        }
      }
    });
  }
  for (std::thread& recorder : recorders) recorder.join();
  for (const std::string& failure : failures) EXPECT_EQ(failure, "");
  for (int s = 0; s < 4; ++s) {
    const std::string call = capture_builder::missionStationCall(s);
    const RunResult run = satdb({"--db", sqlite, "import", "--quiet",
                                 "--station", call, mission + "/" + call});
    ASSERT_EQ(run.exit_code, 0) << run.output;
  }
  expectSameReadings(sqlite, pg, false);
  // Each file is known now: an import of them all passes every one over.
  const RunResult again = satdb({"--db", pg, "import", mission});
  EXPECT_NE(again.output.find("0 files imported"), std::string::npos)
      << again.output;
}

// A station's captures as a TNC would send them: each whole data frame
// between its own FENDs (a frame cut at loss of signal left out).
std::string tncStream(const std::vector<std::string>& paths) {
  std::string stream;
  for (const std::string& path : paths) {
    const std::string bytes = test_support::readFile(path);
    std::vector<std::string> frames = archive_test::kissFrames(bytes);
    if (!bytes.empty() && bytes.back() != '\xC0' && !frames.empty()) {
      frames.pop_back();
    }
    for (const std::string& frame : frames) {
      // Noise between frames stays out: a TNC passes on data frames only.
      if (frame.size() > 1 && (frame[0] & 0x0F) == 0) {
        stream += recorder_test::framed(frame);
      }
    }
  }
  return stream;
}

size_t bytesUnder(const std::string& dir) {
  size_t total = 0;
  for (const std::string& path : filesUnder(dir)) {
    total += recorder_test::sizeOf(path);
  }
  return total;
}

TEST(PgSatdb, FourKissrecFeedsAtOnceKeepEachFrameOnce) {
  ARCHIVE_TEST_NEED_PG(server);
  test_support::ScopedTempDir dir;
  const std::string mission = writeMission(dir, 1, 4, 0);
  const std::string database = server->createDatabase();
  const std::string pg = server->uri(database);
  ASSERT_EQ(satdb({"--db", pg, "init"}).exit_code, 0);
  // Four stations heard the same passes; each recorder gets its
  // station's frames as two passes a short gap apart.
  constexpr int kFeeds = 4;
  std::vector<std::unique_ptr<recorder_test::FakeTnc>> tncs;
  std::vector<std::unique_ptr<recorder_test::Started>> feeds;
  std::vector<std::string> dirs, firsts, lasts, calls;
  for (int s = 0; s < kFeeds; ++s) {
    calls.push_back(capture_builder::missionStationCall(s));
    const std::vector<std::string> files = filesUnder(mission + "/" + calls[s]);
    ASSERT_GE(files.size(), 2u);
    const auto half = files.begin() + static_cast<ptrdiff_t>(files.size() / 2);
    firsts.push_back(tncStream({files.begin(), half}));
    lasts.push_back(tncStream({half, files.end()}));
    dirs.push_back(dir.file("rec" + std::to_string(s)));
    ASSERT_EQ(::mkdir(dirs[s].c_str(), 0755), 0);
    tncs.push_back(std::make_unique<recorder_test::FakeTnc>());
    feeds.push_back(
        std::make_unique<recorder_test::Started>(std::vector<std::string>{
            "--tcp", "127.0.0.1:" + std::to_string(tncs[s]->port()), "--dir",
            dirs[s], "--gap", "0.02", "--archive", pg, "--station", calls[s]}));
  }
  for (int s = 0; s < kFeeds; ++s) {
    ASSERT_TRUE(tncs[s]->accept()) << feeds[s]->errors();
    ASSERT_TRUE(tncs[s]->send(firsts[s]));
  }
  for (int s = 0; s < kFeeds; ++s) {
    ASSERT_TRUE(
        feeds[s]->waitForError(" closed after gap", std::chrono::seconds(60)))
        << feeds[s]->errors();
    ASSERT_TRUE(tncs[s]->send(lasts[s]));
  }
  for (int s = 0; s < kFeeds; ++s) {
    const size_t sent = firsts[s].size() + lasts[s].size();
    ASSERT_TRUE(recorder_test::waitFor(
        [&] { return bytesUnder(dirs[s]) == sent; }, std::chrono::seconds(60)))
        << feeds[s]->errors();
  }
  for (auto& feed : feeds) feed->signal(SIGTERM);
  std::vector<std::string> captures;
  for (int s = 0; s < kFeeds; ++s) {
    EXPECT_EQ(feeds[s]->finish(), 0) << feeds[s]->errors();
    const std::vector<std::string> made = filesUnder(dirs[s]);
    EXPECT_GE(made.size(), 2u);
    for (const std::string& path : made) {
      EXPECT_TRUE(path.ends_with(".KSS")) << path;
      const std::string name = std::filesystem::path(path).filename();
      EXPECT_NE(feeds[s]->errors().find(name), std::string::npos)
          << name << ": " << feeds[s]->errors();
      captures.push_back(path);
    }
  }
  // The same captures imported cleanly into SQLite are the reference.
  const std::string sqlite = dir.file("one.sqlite");
  for (int s = 0; s < kFeeds; ++s) {
    const RunResult run = satdb(
        {"--db", sqlite, "import", "--quiet", "--station", calls[s], dirs[s]});
    ASSERT_EQ(run.exit_code, 0) << run.output;
  }
  EXPECT_EQ(server->query(database, "SELECT count(*) FROM reception"),
            std::to_string(captures.size()) + "\n");
  expectSameReadings(sqlite, pg, false);
  std::vector<std::string> args = {"--db", pg, "import"};
  args.insert(args.end(), captures.begin(), captures.end());
  const RunResult again = satdb(args);
  EXPECT_EQ(again.exit_code, 0) << again.output;
  EXPECT_NE(again.output.find("0 files imported (0 frames, 0 new, 0 "
                              "conflicts), " +
                              std::to_string(captures.size()) +
                              " already in the archive"),
            std::string::npos)
      << again.output;
  EXPECT_EQ(server->query(database, "SELECT count(*) FROM reception"),
            std::to_string(captures.size()) + "\n");
}

TEST(PgSatdb, AFileSpanningMonthsTakesItsSatelliteWhole) {
  ARCHIVE_TEST_NEED_PG(server);
  test_support::ScopedTempDir dir;
  // Frames days apart (a spacecraft clock reset, a file of many passes):
  // more buckets than a file locks one by one.
  const int32_t t = capture_builder::utcSeconds(1992, 4, 19, 11, 40, 0);
  capture_builder::CaptureBuilder wide;
  capture_builder::CaptureBuilder between;
  for (int day = 0; day < 60; day += 5) {
    wide.tlm("PACSAT", t + day * 86400, {{0, day}, {1, 2}});
    between.tlm("PACSAT", t + day * 86400 + 3600, {{0, day + 1}});
    // The same key with other bytes: a conflict, kept.
    if (day == 30) between.tlm("PACSAT", t + day * 86400, {{0, 99}});
  }
  test_support::writeFile(dir.file("WIDE.RAW"), wide.take());
  test_support::writeFile(dir.file("BETWEEN.RAW"), between.take());
  const std::string sqlite = dir.file("one.sqlite");
  const std::string pg = server->uri(server->createDatabase());
  for (const std::string& db : {sqlite, pg}) {
    for (const char* file : {"WIDE.RAW", "BETWEEN.RAW"}) {
      const RunResult run = satdb({"--db", db, "import", dir.file(file)});
      ASSERT_EQ(run.exit_code, 0) << run.output;
    }
  }
  for (const std::vector<std::string>& command :
       std::vector<std::vector<std::string>>{
           {"list"},
           {"passes"},
           {"export", "--sat", "PACSAT", "--raw"},
       }) {
    std::vector<std::string> a = {"--db", sqlite};
    std::vector<std::string> b = {"--db", pg};
    a.insert(a.end(), command.begin(), command.end());
    b.insert(b.end(), command.begin(), command.end());
    const RunResult from_sqlite = satdb(a);
    EXPECT_EQ(from_sqlite.exit_code, 0) << from_sqlite.output;
    EXPECT_EQ(satdb(b).output, from_sqlite.output) << command[0];
  }
  EXPECT_NE(satdb({"--db", pg, "list"}).output.find("        24  "),
            std::string::npos);
}

struct ConnectionCase {
  const char* what;
  std::string db;
  int exit_code;
};

TEST(PgSatdb, ConnectionFaultsEndInOneLineWithTheirCodes) {
  ARCHIVE_TEST_NEED_PG(server);
  const std::string database = server->createDatabase();
  ASSERT_EQ(satdb({"--db", server->uri(database), "init"}).exit_code, 0);
  const std::string port = std::to_string(server->port());
  const std::vector<ConnectionCase> cases = {
      {"unknown host", "postgresql://satdb@no-such-host.invalid/" + database,
       exit_code::kNoHost},
      {"nothing listening", "postgresql://satdb@127.0.0.1:1/x",
       exit_code::kUnavailable},
      {"wrong password",
       "postgresql://guarded:wrong-horse@127.0.0.1:" + port + "/" + database,
       exit_code::kNoPermission},
      {"wrong password, key=value",
       "host=127.0.0.1 port=" + port +
           " user=guarded password=wrong-horse "
           "dbname=" +
           database,
       exit_code::kNoPermission},
      {"no password", server->uri(database, "guarded"),
       exit_code::kNoPermission},
      {"refused role", server->uri(database, "nobody"),
       exit_code::kNoPermission},
      {"no such database", server->uri("no_such_database"),
       exit_code::kNoInput},
      {"not a connection string", "host=127.0.0.1 port", exit_code::kUsage},
  };
  ::setenv("PGPASSFILE", "/nonexistent/pgpass", 1);
  for (const ConnectionCase& c : cases) {
    for (const char* command : {"list", "import"}) {
      std::vector<std::string> args = {"--db", c.db, command};
      if (std::string(command) == "import") args.push_back("/dev/null");
      const RunResult run = satdb(args);
      EXPECT_EQ(run.exit_code, c.exit_code) << c.what << ": " << run.output;
      EXPECT_EQ(lineCount(run.output), 1u) << c.what << ": " << run.output;
      EXPECT_EQ(run.output.find("horse"), std::string::npos)
          << c.what << ": " << run.output;
    }
  }
  ::unsetenv("PGPASSFILE");
}

TEST(PgSatdb, HonoursLibpqVariablesAndNeverPrintsThePassword) {
  ARCHIVE_TEST_NEED_PG(server);
  const std::string database = server->createDatabase();
  server->query(database, "ALTER DATABASE " + database + " OWNER TO guarded");
  server->query(database, "ALTER SCHEMA public OWNER TO guarded");
  test_support::ScopedTempDir dir;
  const std::string port = std::to_string(server->port());
  // The password in the URI: shown nowhere.
  const RunResult init = satdb(
      {"--db",
       "postgresql://guarded:" + std::string(archive_test::kGuardedPassword) +
           "@127.0.0.1:" + port + "/" + database,
       "init"});
  EXPECT_EQ(init.exit_code, 0) << init.output;
  EXPECT_EQ(init.output, "satdb: postgresql://guarded@127.0.0.1:" + port + "/" +
                             database + " is an archive (schema 1)\n");
  // Everything else from the environment and a password file.
  const std::string passfile = dir.file("pgpass");
  test_support::writeFile(passfile, "127.0.0.1:" + port + ":*:guarded:" +
                                        archive_test::kGuardedPassword + "\n");
  ::chmod(passfile.c_str(), 0600);
  ::setenv("PGHOST", "127.0.0.1", 1);
  ::setenv("PGPORT", port.c_str(), 1);
  ::setenv("PGUSER", "guarded", 1);
  ::setenv("PGDATABASE", database.c_str(), 1);
  ::setenv("PGPASSFILE", passfile.c_str(), 1);
  const RunResult list = satdb({"--db", "application_name=satdb_test", "list"});
  EXPECT_EQ(list.exit_code, 0) << list.output;
  EXPECT_EQ(list.output.rfind("Satellite  First", 0), 0u) << list.output;
  for (const char* name :
       {"PGHOST", "PGPORT", "PGUSER", "PGDATABASE", "PGPASSFILE"}) {
    ::unsetenv(name);
  }
}

TEST(PgSatdb, RefusesANewerSchemaAndReadsNoMissingArchive) {
  ARCHIVE_TEST_NEED_PG(server);
  const std::string database = server->createDatabase();
  const std::string pg = server->uri(database);
  RunResult run = satdb({"--db", pg, "list"});
  EXPECT_EQ(run.exit_code, exit_code::kNoInput) << run.output;
  EXPECT_EQ(lineCount(run.output), 1u) << run.output;
  EXPECT_EQ(server->query(database, "SELECT to_regclass('satdb_schema')"),
            "\n");
  ASSERT_EQ(satdb({"--db", pg, "init"}).exit_code, 0);
  server->query(database, "UPDATE satdb_schema SET version = 99");
  for (const char* command : {"list", "import"}) {
    std::vector<std::string> args = {"--db", pg, command};
    if (std::string(command) == "import") args.push_back("/dev/null");
    run = satdb(args);
    EXPECT_EQ(run.exit_code, exit_code::kDataError) << run.output;
    EXPECT_NE(run.output.find("newer satdb (schema 99"), std::string::npos)
        << run.output;
  }
  EXPECT_EQ(server->query(database, "SELECT count(*) FROM reception"), "0\n");
}

// A session of its own as admin, over the socket.
PGconn* adminSession(const PgServer& server, const std::string& database) {
  const std::string conninfo = "host=" + server.socketDir() +
                               " port=" + std::to_string(server.port()) +
                               " user=admin dbname=" + database;
  return PQconnectdb(conninfo.c_str());
}

TEST(PgSatdb, TimeoutCancelsAStatementThatWaitsTooLong) {
  ARCHIVE_TEST_NEED_PG(server);
  const std::string database = server->createDatabase();
  const std::string pg = server->uri(database);
  ASSERT_EQ(satdb({"--db", pg, "init"}).exit_code, 0);
  // Another session holds the tables: every reading waits for it.
  PGconn* holder = adminSession(*server, database);
  ASSERT_EQ(PQstatus(holder), CONNECTION_OK);
  PQclear(PQexec(
      holder, "BEGIN; LOCK TABLE chunk, satellite IN ACCESS EXCLUSIVE MODE"));
  for (const std::vector<std::string>& command :
       std::vector<std::vector<std::string>>{
           {"list"},
           {"export", "--sat", "PACSAT", "--raw"},
       }) {
    std::vector<std::string> args = {"--db", pg, "--timeout", "0.5"};
    args.insert(args.end(), command.begin(), command.end());
    const auto start = std::chrono::steady_clock::now();
    const RunResult run = satdb(args);
    EXPECT_EQ(run.exit_code, exit_code::kTempFail) << run.output;
    EXPECT_EQ(lineCount(run.output), 1u) << run.output;
    EXPECT_NE(run.output.find("statement timeout"), std::string::npos)
        << run.output;
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::seconds(20));
  }
  PQclear(PQexec(holder, "ROLLBACK"));
  PQfinish(holder);
  EXPECT_EQ(satdb({"--db", pg, "--timeout", "0.5", "list"}).exit_code, 0);
}

TEST(PgSatdb, SignalsMidStatementRollBackOnlyTheFileInProgress) {
  ARCHIVE_TEST_NEED_PG(server);
  test_support::ScopedTempDir dir;
  const std::string mission = writeMission(dir, 1, 3, 0);
  const std::string sqlite = sqliteOf(dir, mission);
  ASSERT_FALSE(sqlite.empty());
  const std::string first =
      mission + "/" + capture_builder::missionStationCall(0);
  const size_t first_files = filesUnder(first).size();
  const std::string piped =
      filesUnder(mission + "/" + capture_builder::missionStationCall(1))[0];
  for (const int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal_number);
    const std::string database = server->createDatabase();
    const std::string pg = server->uri(database);
    ASSERT_EQ(satdb({"--db", pg, "init"}).exit_code, 0);
    // The first station's captures, then one on standard input: the
    // import waits there until the test is ready for it.
    test_support::BackgroundRun import(
        test_support::binaryPath("satdb"),
        {"--db", pg, "import", "--quiet", "--station", "NET", "--jobs", "1",
         first, "-"},
        "", "/");
    ASSERT_TRUE(import.waitUntil([&] {
      return server->query(database, "SELECT count(*) FROM reception") ==
             std::to_string(first_files) + "\n";
    }));
    // Another session holds the frames: the piped file's statement waits
    // on the server, where the signal finds it.
    PGconn* holder = adminSession(*server, database);
    ASSERT_EQ(PQstatus(holder), CONNECTION_OK);
    PQclear(PQexec(holder, "BEGIN; LOCK TABLE chunk IN ACCESS EXCLUSIVE MODE"));
    const std::string bytes = test_support::readFile(piped);
    ASSERT_TRUE(import.write(bytes));
    import.closeInput();
    const std::string waiting =
        "SELECT count(*) FROM pg_stat_activity WHERE datname='" + database +
        "' AND backend_type='client backend' AND state='active' AND "
        "wait_event_type='Lock'";
    const bool blocked = import.waitUntil(
        [&] { return server->query(database, waiting) == "1\n"; });
    import.signal(signal_number);
    const RunResult result = import.finish(std::chrono::seconds(20));
    const std::string still_waiting = server->query(database, waiting);
    PQclear(PQexec(holder, "ROLLBACK"));
    PQfinish(holder);
    ASSERT_TRUE(blocked) << result.output;
    EXPECT_EQ(result.exit_code, exit_code::signalled(signal_number))
        << result.output;
    EXPECT_EQ(still_waiting, "0\n");
    EXPECT_EQ(server->query(database, "SELECT count(*) FROM reception"),
              std::to_string(first_files) + "\n");
    const RunResult again =
        satdb({"--db", pg, "import", "--quiet", "--station", "NET", mission});
    EXPECT_EQ(again.exit_code, 0) << again.output;
    expectSameReadings(sqlite, pg, true);
  }
}

TEST(PgSatdb, ServerGoingAwayMidImportRollsTheFileBack) {
  ARCHIVE_TEST_NEED_PG(server);
  test_support::ScopedTempDir dir;
  const std::string mission = writeMission(dir, 10, 4, 0);
  const std::string sqlite = sqliteOf(dir, mission);
  ASSERT_FALSE(sqlite.empty());
  const std::string database = server->createDatabase();
  const std::string pg = server->uri(database);
  ASSERT_EQ(satdb({"--db", pg, "init"}).exit_code, 0);
  test_support::BackgroundRun import(
      test_support::binaryPath("satdb"),
      {"--db", pg, "import", "--quiet", "--station", "NET", "--jobs", "1",
       mission},
      "", "/");
  const bool begun = import.waitUntil([&] {
    const std::string n =
        server->query(database, "SELECT count(*) >= 20 FROM reception");
    return n == "t\n";
  });
  server->kill();
  const RunResult gone = import.finish(std::chrono::seconds(60));
  ASSERT_TRUE(server->start());
  ASSERT_TRUE(begun) << gone.output;
  EXPECT_EQ(gone.exit_code, exit_code::kUnavailable) << gone.output;
  EXPECT_EQ(lineCount(gone.output), 1u) << gone.output;
  EXPECT_NE(gone.output.find("rolled back"), std::string::npos) << gone.output;
  // The re-run completes it: the archive of one clean import.
  const RunResult again =
      satdb({"--db", pg, "import", "--quiet", "--station", "NET", mission});
  EXPECT_EQ(again.exit_code, 0) << again.output;
  expectSameReadings(sqlite, pg, true);
}

}  // namespace
