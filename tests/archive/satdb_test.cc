// The satdb program as a user runs it: its usage, its exit codes, and the
// faults of an import, each leaving an archive that passes SQLite's
// integrity check and that the next import completes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "core/process/exit_code.h"
#include "tests/support/pty_runner.h"
#include "tests/support/test_dirs.h"
#include "tools/capture_builder.h"
#include "tools/mission_builder.h"

namespace {

namespace exit_code = core::exit_code;
using test_support::RunResult;

std::string satdb() { return test_support::binaryPath("satdb"); }

// A run gets two minutes. Without --db or SATDB the archive is satdb.sqlite in cwd, so the
// directory passed here also decides which archive the command works on.
RunResult run(const std::vector<std::string>& args, const std::string& cwd,
              const std::string& input = "") {
  return test_support::runProgram(satdb(), args, input, cwd,
                                  std::chrono::seconds(120));
}

// For redirections and pipes, which an argument vector cannot express. The exit code is the
// shell's, so in a pipeline it is that of the last command.
RunResult shell(const std::string& command, const std::string& cwd) {
  return test_support::runProgram("/bin/sh", {"-c", command}, "", cwd);
}

// Counts newline characters, so a last line without one is not counted. An expected count of 1
// therefore also requires the message to end its line.
size_t lineCount(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// One query's rows, as "a|b" lines.
std::string query(const std::string& db, const std::string& sql) {
  sqlite3* handle = nullptr;
  std::string out;
  // Without SQLITE_OPEN_CREATE a missing file is an error and is not made, so asking about an
  // archive can't bring one into being. Read-write access lets SQLite recover what a killed import
  // left in its journal or log.
  if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr) !=
      SQLITE_OK) {
    // SQLite usually hands back a handle even when the open fails, and it must be closed too.
    // Closing a null handle does nothing.
    sqlite3_close(handle);
    return "cannot open";
  }
  // The result code is not looked at: a statement that fails yields the rows gathered so far,
  // often an empty string. Callers compare with exact text, so a table that isn't there yet reads
  // as "not equal" and a polling caller just asks again.
  sqlite3_exec(
      handle, sql.c_str(),
      [](void* into, int n, char** values, char**) {
        auto* text = static_cast<std::string*>(into);
        for (int i = 0; i < n; ++i) {
          // The bar goes between columns only, and an SQL NULL is spelled out: a row of LUSAT and
          // NULL becomes "LUSAT|NULL" and a newline.
          if (i != 0) *text += '|';
          *text += values[i] != nullptr ? values[i] : "NULL";
        }
        *text += '\n';
        // Any value but 0 would make sqlite3_exec stop after this row.
        return 0;
      },
      &out, nullptr);
  sqlite3_close(handle);
  return out;
}

// What an archive holds, for comparing two of them: the frames, records
// and conflicts of each satellite, and the receptions.
std::string contents(const std::string& db) {
  // Only totals and satellite names are compared, never row ids, since those depend on the order
  // in which files went in. The ORDER BY fixes the row order so that two results can be compared
  // as strings. Chunk data is compared by summed length, not byte by byte.
  return query(db,
               "SELECT s.name, c.kind, sum(c.count), sum(length(c.data)) FROM "
               "chunk c JOIN satellite s ON s.id=c.satellite GROUP BY 1, 2 "
               "ORDER BY 1, 2") +
         query(db,
               "SELECT count(*), sum(frames), sum(new_frames), "
               "sum(conflicts) FROM reception") +
         query(db, "SELECT count(*) FROM conflict") +
         query(db, "SELECT count(*) FROM channel_list");
}

std::string examplePath(const std::string& name) {
  return std::string(TELEMETRY_SOURCE_DIR) + "/examples/" + name;
}

// A sound database answers with the single row "ok". Reported damage, or a file that can't be
// opened ("cannot open"), gives other text and so false.
bool intact(const std::string& db) {
  return query(db, "PRAGMA integrity_check") == "ok\n";
}

// The mission and the archive made from it are built once and shared by the tests, which must only
// read them. Whatever a test writes belongs in dir_, which is new for each test.
class SatdbTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Held by pointer so that the directory is made here and removed in TearDownTestSuite, not
    // during static construction and destruction.
    mission_dir_ = new test_support::ScopedTempDir;
    capture_builder::MissionOptions options;
    options.days = 12;
    options.stations = 3;
    options.seed = 8;
    capture_builder::MissionReport report;
    std::string err;
    ASSERT_TRUE(capture_builder::writeMission(
        options, mission_dir_->file("mission"), &report, &err))
        << err;
    // Kept for the test of two imports at once, which expects exactly one reception for each file
    // of the mission.
    mission_files_ = report.total.files;
    // The archive a clean import makes.
    clean_db_ = mission_dir_->file("clean.sqlite");
    // Run from "/", so the paths passed must be absolute. A failure here is fatal for the set-up,
    // as later tests take this archive as their reference.
    const RunResult result =
        run({"--db", clean_db_, "import", "--quiet", mission()}, "/");
    ASSERT_EQ(result.exit_code, 0) << result.output;
  }
  static void TearDownTestSuite() {
    delete mission_dir_;
    mission_dir_ = nullptr;
  }
  static std::string mission() { return mission_dir_->file("mission"); }
  static std::string station(int s) {
    return mission() + "/" + capture_builder::missionStationCall(s);
  }

  test_support::ScopedTempDir dir_;
  static test_support::ScopedTempDir* mission_dir_;
  static std::string clean_db_;
  static uint64_t mission_files_;
};

test_support::ScopedTempDir* SatdbTest::mission_dir_ = nullptr;
std::string SatdbTest::clean_db_;
uint64_t SatdbTest::mission_files_ = 0;

TEST_F(SatdbTest, HelpAndVersionAndTheirFailedWrites) {
  RunResult help = run({"--help"}, dir_.path());
  EXPECT_EQ(help.exit_code, 0);
  for (const char* command :
       {"] init\n", "] import [", "] coefficients SATELLITE FILE", "] list\n",
        "] passes [", "] export --sat S"}) {
    EXPECT_NE(help.output.find(command), std::string::npos) << command;
  }
  // The literal is 14 characters long with its newline, so this checks that the help ends with
  // exactly that line.
  EXPECT_EQ(help.output.substr(help.output.size() - 14), "See man satdb\n");
  const RunResult version = run({"--version"}, dir_.path());
  EXPECT_EQ(version.exit_code, 0);
  // Searching backwards from position 0 can only match at the start, so this is a test for a
  // prefix.
  EXPECT_EQ(version.output.rfind("satdb (Microsat telemetry tools) ", 0), 0u);
  // Writes to /dev/full fail with ENOSPC. Standard output goes there, so the one line that is
  // counted must have come by standard error, and the exit code is the errno value itself.
  for (const char* args : {"--help", "--version", "list --help"}) {
    const RunResult full =
        shell(satdb() + " " + args + " >/dev/full", dir_.path());
    EXPECT_EQ(full.exit_code, ENOSPC) << args;
    EXPECT_EQ(lineCount(full.output), 1u) << full.output;
  }
  EXPECT_TRUE(test_support::listDir(dir_.path()).empty());
}

TEST_F(SatdbTest, UsageErrorsAndAMissingArchive) {
  // All of these run in an empty directory. The faulty command lines must give kUsage even though
  // there is no archive, so arguments are checked before the archive is looked for; the
  // well-formed ones get as far as kNoInput.
  const struct {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{}, exit_code::kUsage},
      {{"frobnicate"}, exit_code::kUsage},
      {{"list", "--sat", "PACSAT"}, exit_code::kUsage},
      {{"import"}, exit_code::kUsage},
      {{"import", "--jobs", "0", "x"}, exit_code::kUsage},
      {{"export"}, exit_code::kUsage},
      {{"export", "--sat", "PACSAT", "--kind", "tlmx"}, exit_code::kUsage},
      {{"passes", "--from", "yesterday"}, exit_code::kUsage},
      {{"list"}, exit_code::kNoInput},
      {{"passes"}, exit_code::kNoInput},
      {{"export", "--sat", "PACSAT"}, exit_code::kNoInput},
  };
  for (const auto& c : cases) {
    const RunResult result = run(c.args, dir_.path());
    EXPECT_EQ(result.exit_code, c.code) << result.output;
    EXPECT_EQ(lineCount(result.output), 1u) << result.output;
  }
  // Reading commands never make an archive.
  EXPECT_TRUE(test_support::listDir(dir_.path()).empty());
  // SATDB names it; --db wins over it.
  const RunResult init = test_support::runProgram(
      "/usr/bin/env", {"SATDB=" + dir_.file("env.sqlite"), satdb(), "init"}, "",
      dir_.path());
  // env sets SATDB for that one child, which leaves the environment of the test process, and so of
  // later runs, as it was.
  EXPECT_EQ(init.exit_code, 0) << init.output;
  EXPECT_TRUE(test_support::fileExists(dir_.file("env.sqlite")));
}

TEST_F(SatdbTest, FilesThatCannotBeTakenAreNamedAndTheRestImported) {
  test_support::writeFile(dir_.file("notes.txt"), "no frames here\n");
  // Opening a FIFO for reading normally blocks until a writer comes, and none ever does here. The
  // import has to recognise it by its file type or it would hang until the time limit.
  ASSERT_EQ(::mkfifo(dir_.file("fifo").c_str(), 0600), 0);
  ::mkdir(dir_.file("walked").c_str(), 0755);
  // Files met while walking a directory are treated more mildly than those named as arguments:
  // these two are only counted, as the "2 without frames", and get no line of their own.
  test_support::writeFile(dir_.file("walked/table.txt"), "Time,1\n");
  test_support::writeFile(dir_.file("walked/picture.svg"), "<svg/>");
  const RunResult result =
      run({"import", "notes.txt", "fifo", "missing.raw", "walked", station(0)},
          dir_.path());
  // The exit code reports the inputs that were not taken, although the station's captures went in.
  // The four lines are notes.txt, fifo and missing.raw, then the summary.
  EXPECT_EQ(result.exit_code, exit_code::kNoInput) << result.output;
  // One line each, then the summary.
  EXPECT_EQ(lineCount(result.output), 4u) << result.output;
  EXPECT_NE(result.output.find("notes.txt: not a capture"), std::string::npos);
  EXPECT_NE(result.output.find("fifo: a FIFO"), std::string::npos);
  EXPECT_NE(result.output.find("missing.raw: No such file"), std::string::npos);
  EXPECT_NE(result.output.find("2 without frames, 3 not taken"),
            std::string::npos)
      << result.output;
  const std::string db = dir_.file("satdb.sqlite");
  EXPECT_TRUE(intact(db));
  EXPECT_NE(query(db, "SELECT count(*) FROM reception"), "0\n");
}

TEST_F(SatdbTest, StandardInputIsACaptureLikeAnyFile) {
  const std::string capture = test_support::readExample("PA920419.RAW");
  test_support::writeFile(dir_.file("PA920419.RAW"), capture);
  RunResult result = run({"import", "-"}, dir_.path(), capture);
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_NE(result.output.find("1 files imported"), std::string::npos);
  // The same bytes as a file: the same content, passed over.
  result = run({"import", "PA920419.RAW", "-"}, dir_.path(), capture);
  EXPECT_EQ(result.exit_code, 0) << result.output;
  // Both inputs count, the file and the stream, because a capture is recognised by its content and
  // not by its name.
  EXPECT_NE(result.output.find("2 already in the archive"), std::string::npos)
      << result.output;
  // One row, still under the name of the first import: passing a capture over neither adds a
  // reception nor renames the old one.
  EXPECT_EQ(query(dir_.file("satdb.sqlite"), "SELECT name FROM reception"),
            "-\n");
}

// A stream longer than the import may hold: spooled, not kept in memory,
// read to its end (the frames after 200 MB are in) and passed over when
// it comes again.
TEST_F(SatdbTest, StandardInputOfAnyLengthInFlatMemory) {
  // Made by the shell, so that no process of the test holds it either.
  const uint64_t filler = uint64_t{200} << 20;
  // One capture, 200 MiB of zeros (209715200 bytes), then a capture of another satellite. The
  // pipeline's status is that of satdb, its last command.
  const std::string stream = "{ cat " + examplePath("PA920419.RAW") +
                             "; head -c " + std::to_string(filler) +
                             " /dev/zero; cat " + examplePath("LU920420.RAW") +
                             "; } | " + satdb() +
                             " --db stream.sqlite import -";
  const std::string db = dir_.file("stream.sqlite");
  RunResult result = shell(stream, dir_.path());
  EXPECT_EQ(result.exit_code, 0) << result.output;
  // The limit is 64 MiB, less than a third of the filler, so a program that held the whole stream
  // could not pass.
  EXPECT_LT(result.peak_memory_kb, 64 * 1024);
  const uint64_t size = test_support::readExample("PA920419.RAW").size() +
                        filler +
                        test_support::readExample("LU920420.RAW").size();
  // The recorded size counts every byte read, the zeros included, and not just those that belong
  // to frames.
  EXPECT_EQ(query(db, "SELECT size, name FROM reception"),
            std::to_string(size) + "|-\n");
  // The LUSAT frames come only from the capture behind the zeros, so finding both names shows that
  // reading went on past the filler.
  EXPECT_EQ(query(db,
                  "SELECT s.name FROM held h JOIN satellite s ON "
                  "s.id=h.satellite GROUP BY 1 ORDER BY 1"),
            "LUSAT\nPACSAT\n");
  result = shell(stream, dir_.path());
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_NE(result.output.find("1 already in the archive"), std::string::npos)
      << result.output;
  // No room for the scratch file: one line, nothing in.
  result = shell("TMPDIR=/nonexistent " + satdb() +
                     " --db none.sqlite import - </dev/null",
                 dir_.path());
  // The input is empty, so nothing but the scratch file can fail: it is needed before the length
  // of the stream is known.
  EXPECT_EQ(result.exit_code, exit_code::kNoInput);
  EXPECT_NE(result.output.find("satdb: -: no scratch file"), std::string::npos)
      << result.output;
}

TEST_F(SatdbTest, TheArchiveIsNeitherImportedNorOverwritten) {
  test_support::writeFile(dir_.file("PA920419.RAW"),
                          test_support::readExample("PA920419.RAW"));
  ASSERT_EQ(run({"import", "."}, dir_.path()).exit_code, 0);
  // Its own files lie in the walked directory: passed over, not counted.
  const RunResult again = run({"import", "."}, dir_.path());
  EXPECT_EQ(again.exit_code, 0);
  EXPECT_NE(again.output.find("1 already in the archive, 0 without frames"),
            std::string::npos)
      << again.output;
  const std::string before = test_support::readFile(dir_.file("satdb.sqlite"));
  const RunResult refused =
      run({"export", "--sat", "PACSAT", "--raw", "-o", "satdb.sqlite"},
          dir_.path());
  EXPECT_EQ(refused.exit_code, exit_code::kUsage);
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both databases as text when they
  // differ.
  EXPECT_TRUE(test_support::readFile(dir_.file("satdb.sqlite")) == before);
}

TEST_F(SatdbTest, SignalsBetweenAndDuringFilesRollBackOnlyTheFileInProgress) {
  for (int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal_number);
    // Each signal gets an archive of its own; otherwise the second round would find the first
    // station's captures already in.
    const std::string db = dir_.file("s" + std::to_string(signal_number));
    // The import waits on its standard input after the first station's
    // captures: the signal comes there.
    test_support::BackgroundRun import(
        satdb(), {"--db", db, "import", "--quiet", station(0), "-", station(1)},
        "", dir_.path());
    // The text to wait for, taken from the clean archive. It relies on W1AW being the directory
    // that station(0) names.
    const std::string first_station = query(
        clean_db_, "SELECT count(*) FROM reception WHERE name LIKE '%/W1AW/%'");
    // This looks through a second connection, which sees only what is committed, so it can succeed
    // only if files are committed while the import is still running. Until the archive and its
    // tables are there, query returns other text and the wait goes on.
    ASSERT_TRUE(import.waitUntil([&] {
      return query(db, "SELECT count(*) FROM reception") == first_station;
    }));
    import.signal(signal_number);
    const RunResult result = import.finish();
    EXPECT_EQ(result.exit_code, exit_code::signalled(signal_number))
        << result.output;
    EXPECT_TRUE(intact(db)) << query(db, "PRAGMA integrity_check");
    // The same count as before the signal: nothing of station(1), which comes after the "-", may
    // have gone in.
    EXPECT_EQ(query(db, "SELECT count(*) FROM reception"), first_station);
  }
  // A signal at any moment of a whole import, and the import again: the
  // clean archive.
  for (int delay_ms : {30, 120}) {
    const std::string db = dir_.file("late" + std::to_string(delay_ms));
    test_support::BackgroundRun import(
        satdb(), {"--db", db, "import", "--quiet", "--jobs", "2", mission()},
        "", dir_.path());
    ::usleep(static_cast<useconds_t>(delay_ms) * 1000);
    import.signal(SIGINT);
    const RunResult result = import.finish();
    // The import may be done before the signal arrives, so a normal end is accepted as well.
    EXPECT_TRUE(result.exit_code == exit_code::signalled(SIGINT) ||
                result.exit_code == 0)
        << result.output;
    // A signal that comes before the archive is made leaves none.
    EXPECT_TRUE(!test_support::fileExists(db) || intact(db))
        << query(db, "PRAGMA integrity_check");
    // Run again on the same archive: captures committed before the signal are passed over and the
    // rest are added, which the comparison below shows.
    EXPECT_EQ(run({"--db", db, "import", "--quiet", mission()}, "/").exit_code,
              0);
    EXPECT_EQ(contents(db), contents(clean_db_));
  }
}

TEST_F(SatdbTest, KilledMidImportTheNextImportCompletesIt) {
  // SIGKILL can't be caught, so the program gets no chance to roll back or clean up. What keeps
  // the archive intact is SQLite's own recovery when the file is next opened.
  for (int delay_ms : {40, 150}) {
    const std::string db = dir_.file("k" + std::to_string(delay_ms));
    test_support::BackgroundRun import(
        satdb(), {"--db", db, "import", "--quiet", mission()}, "", dir_.path());
    ::usleep(static_cast<useconds_t>(delay_ms) * 1000);
    import.signal(SIGKILL);
    import.finish();
    EXPECT_TRUE(intact(db));
    const RunResult again =
        run({"--db", db, "import", "--quiet", mission()}, "/");
    EXPECT_EQ(again.exit_code, 0) << again.output;
    EXPECT_EQ(contents(db), contents(clean_db_));
  }
}

TEST_F(SatdbTest, TwoImportsAtOnceBothFinishAndNothingIsDoubled) {
  const std::string db = dir_.file("two.sqlite");
  // Made beforehand, so that both imports start from an existing archive and compete only over its
  // contents.
  ASSERT_EQ(run({"--db", db, "init"}, "/").exit_code, 0);
  test_support::BackgroundRun a(
      satdb(), {"--db", db, "import", "--quiet", mission()}, "", dir_.path());
  // The stations are given from last to first, so the two imports come upon the same files in a
  // different order.
  test_support::BackgroundRun b(
      satdb(),
      {"--db", db, "import", "--quiet", station(2), station(1), station(0)}, "",
      dir_.path());
  const RunResult ra = a.finish(std::chrono::seconds(120));
  const RunResult rb = b.finish(std::chrono::seconds(120));
  EXPECT_EQ(ra.exit_code, 0) << ra.output;
  EXPECT_EQ(rb.exit_code, 0) << rb.output;
  EXPECT_TRUE(intact(db));
  // One reception for each file, although both imports were offered the whole mission.
  EXPECT_EQ(query(db, "SELECT count(*) FROM reception"),
            std::to_string(mission_files_) + "\n");
  // The same frames; which import took which file first may differ.
  EXPECT_EQ(query(db, "SELECT sum(count) FROM chunk"),
            query(clean_db_, "SELECT sum(count) FROM chunk"));
  EXPECT_EQ(query(db, "SELECT count(*) FROM conflict"),
            query(clean_db_, "SELECT count(*) FROM conflict"));
}

TEST_F(SatdbTest, AFullDiskRollsBackTheFileInProgress) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a small file system (root)";
  const std::string place = dir_.file("small");
  ASSERT_EQ(::mkdir(place.c_str(), 0755), 0);
  // Small enough for the archive to outgrow it partway through the import. Even root may be
  // refused a mount, for example in a container, and then the test is skipped.
  if (::mount("tmpfs", place.c_str(), "tmpfs", 0, "size=400k") != 0) {
    GTEST_SKIP() << "mount refused";
  }
  const std::string db = place + "/a.sqlite";
  const RunResult result =
      run({"--db", db, "import", "--quiet", "--jobs", "2", mission()}, "/");
  EXPECT_EQ(result.exit_code, ENOSPC) << result.output;
  EXPECT_EQ(lineCount(result.output), 1u) << result.output;
  EXPECT_TRUE(intact(db));
  const std::string in = query(db, "SELECT count(*) FROM reception");
  // At least one file must have gone in before the space ran out, or the next check would hold
  // trivially. That check uses total(), which gives 0 where sum() gives NULL: a reception with
  // frames but no held rows would compare as NULL with sum() and go unnoticed.
  EXPECT_NE(in, "0\n");
  // Every reception that is in holds all of its frames.
  EXPECT_EQ(query(db,
                  "SELECT count(*) FROM reception r WHERE frames <> "
                  "(SELECT total(count) FROM held h WHERE "
                  "h.reception=r.id)"),
            "0\n");
  ::umount(place.c_str());
}

TEST_F(SatdbTest, AProgressLineAtATerminalOnly) {
  const std::string db = dir_.file("tty.sqlite");
  // On a pseudo-terminal the program takes its output for a terminal. --quiet is left out here,
  // since the progress line is what is looked for.
  test_support::PtyRun tty(satdb(), {"--db", db, "import", station(0)},
                           dir_.path());
  EXPECT_EQ(tty.wait(std::chrono::seconds(60)), 0);
  const std::string& screen = tty.output();
  EXPECT_NE(screen.find("\rsatdb: "), std::string::npos) << screen;
  EXPECT_NE(screen.find(" files, "), std::string::npos);
  EXPECT_NE(screen.find(" M frames/s"), std::string::npos);
  // The line is taken off before the summary.
  EXPECT_NE(screen.find("\r\x1b[Ksatdb: "), std::string::npos);
  // Piped: the summary alone.
  const RunResult piped =
      run({"--db", dir_.file("pipe.sqlite"), "import", station(0)}, "/");
  // The progress line is redrawn with carriage returns, so the absence of any shows that it was
  // never written to the pipe.
  EXPECT_EQ(piped.output.find('\r'), std::string::npos);
  EXPECT_EQ(lineCount(piped.output), 1u) << piped.output;
}

TEST_F(SatdbTest, ListPassesAndExportFromTheCommandLine) {
  const RunResult list = run({"--db", clean_db_, "list"}, dir_.path());
  EXPECT_EQ(list.exit_code, 0);
  EXPECT_EQ(lineCount(list.output), 5u) << list.output;
  // Here --db follows the command, while other runs put it first; both places are accepted.
  const RunResult passes = run({"passes", "--db", clean_db_, "--sat", "DOVE",
                                "--from", "1992-01-02", "--to", "1992-01-03"},
                               dir_.path());
  EXPECT_EQ(passes.exit_code, 0) << passes.output;
  EXPECT_GT(lineCount(passes.output), 2u);
  EXPECT_NE(passes.output.find("DOVE       1992-01-02T"), std::string::npos);
  const RunResult exported =
      run({"--db", clean_db_, "export", "--sat", "DOVE", "--raw", "--channels",
           "0,1", "--from", "1992-01-02", "--to", "1992-01-02T06:00", "-o",
           "out.csv"},
          dir_.path());
  EXPECT_EQ(exported.exit_code, 0) << exported.output;
  const std::string csv = test_support::readFile(dir_.file("out.csv"));
  // Checks the header, with only the two channels asked for and in that order, and that the first
  // row falls on the --from day.
  EXPECT_EQ(csv.rfind("Time (UTC),Channel 0,Channel 1\n1992-01-02T", 0), 0u)
      << csv.substr(0, 200);
  EXPECT_EQ(csv.find('\r'), std::string::npos);
  // A second export under the same name is refused; the first stays.
  const RunResult again = run(
      {"--db", clean_db_, "export", "--sat", "DOVE", "--raw", "-o", "out.csv"},
      dir_.path());
  // The exit code is the errno value EEXIST, and the file is compared with its earlier contents to
  // show that it was not truncated first.
  EXPECT_EQ(again.exit_code, EEXIST) << again.output;
  EXPECT_EQ(lineCount(again.output), 1u) << again.output;
  EXPECT_EQ(test_support::readFile(dir_.file("out.csv")), csv);
  const RunResult full = shell(
      satdb() + " --db " + clean_db_ + " export --sat DOVE --raw >/dev/full",
      dir_.path());
  EXPECT_EQ(full.exit_code, ENOSPC);
  EXPECT_EQ(lineCount(full.output), 1u) << full.output;
}

// `satdb export | head -1`: the reader goes after a line; the export ends
// at once, with nothing on standard error and the status of SIGPIPE.
TEST_F(SatdbTest, AReaderThatGoesEndsTheExportQuietly) {
  // The shell would report the status of head, so the status of satdb is written to a file from
  // inside the braces. Its standard error goes to a file as well, to be checked by itself.
  const RunResult piped =
      shell("{ " + satdb() + " --db " + clean_db_ +
                " export --sat DOVE --raw 2>err.txt; echo $? >status.txt; } | "
                "head -1",
            dir_.path());
  EXPECT_EQ(piped.output.rfind("Time (UTC),", 0), 0u) << piped.output;
  // A shell reports death by a signal as 128 plus its number; SIGPIPE is 13, which makes 141.
  EXPECT_EQ(test_support::readFile(dir_.file("status.txt")), "141\n");
  EXPECT_EQ(test_support::readFile(dir_.file("err.txt")), "");
}

}  // namespace
