/*
 * Runs the built tabplot as a user would and checks its exit code, its messages and the files it
 * leaves. The TabplotRun tests work in a temporary directory on small tables written there. The
 * EndToEnd tests go the whole way: a built capture is turned into a table by orbtab or valtab,
 * drawn by tabplot, rendered to pixels by rsvg-convert, and the pixels are compared with the times
 * of the passes. The last tests call the choice of channels and the naming of the picture
 * directly.
 */
#include "plot/tabplot.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "core/process/program_info.h"
#include "plot/svg_chart.h"
#include "tests/support/test_dirs.h"
#include "tools/capture_builder.h"

#ifdef TABPLOT_TEST_PNG
#include <png.h>
#endif

namespace {

using capture_builder::CaptureBuilder;
using capture_builder::utcSeconds;
using test_support::fileExists;
using test_support::readFile;
using test_support::runProgram;
using test_support::RunResult;
using test_support::ScopedTempDir;
using test_support::writeFile;

std::string tabplot() { return test_support::binaryPath("tabplot"); }

// The full path of a command on PATH, or empty.
std::string findTool(const std::string& name) {
  // getenv returns null when PATH is not set, and a string cannot be built from null, so two usual
  // directories take its place.
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t from = 0;
  while (from <= dirs.size()) {
    size_t colon = dirs.find(':', from);
    // The last directory has no colon after it and runs to the end. For "/a:/b" the first turn
    // tries /a and sets from to 3; the second takes the end, 5, as its colon, tries /b and sets
    // from to 6, which ends the loop.
    if (colon == std::string::npos) colon = dirs.size();
    std::string candidate = dirs.substr(from, colon - from) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    from = colon + 1;
  }
  // REQUIRE_TOOL reads the empty string as "not installed".
  return "";
}

// On a developer's machine a missing tool skips the test; CI installs them.
#define REQUIRE_TOOL(var, name, package)                                     \
  const std::string var = findTool(name);                                    \
  if (var.empty()) {                                                         \
    if (std::getenv("CI") != nullptr) FAIL() << name " not found: " package; \
    GTEST_SKIP() << name " not found: apt-get install " package;             \
  }

// Two channels and two rows. The tests rely on both: the messages about --channels list the two
// titles, the least height is that for 2 panels, and the picture's title gives the two times.
const char kTableText[] =
    "PACSAT     4/19/1992     UTC\r\n \r\n \r\n"
    "Time (UTC)         Bat 1 V     +5 Volt Bus\r\n \r\n"
    "13:05:09            1.3469          5.0020\r\n"
    "13:06:10            1.3507          4.9715\r\n";

class TabplotRun : public ::testing::Test {
 protected:
  // The program runs inside the temporary directory, so tests pass bare names such as T.TXT and
  // the messages repeat them without a path that changes from run to run.
  RunResult run(const std::vector<std::string>& args) {
    return runProgram(tabplot(), args, "", dir_.path());
  }
  std::string file(const std::string& name) { return dir_.file(name); }
  ScopedTempDir dir_;
};

TEST_F(TabplotRun, HelpAndVersion) {
  RunResult help = run({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.output.rfind("Usage: tabplot [options] TABLE [OUT.SVG]\n", 0),
            0u);
  RunResult version = run({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  // The version is taken from the suite itself, so a new release needs no change here.
  EXPECT_EQ(version.output, std::string("tabplot (Microsat telemetry tools) ") +
                                core::suiteVersion() + "\n");
}

TEST_F(TabplotRun, RefusesABadCommandLineWithOneLine) {
  // The table is there and can be read, so a refusal must come from the command line and not from
  // a missing file.
  writeFile(file("T.TXT"), kTableText);
  struct Case {
    std::vector<std::string> args;
    std::string first_line;
  };
  // Some limits depend on the table: the least height is given for 2 panels and the channel
  // messages list the table's titles, so the program has to read the table before it can refuse
  // these.
  const Case cases[] = {
      {{}, "tabplot: no table named"},
      {{"--colour", "T.TXT"}, "tabplot: unknown option --colour"},
      {{"T.TXT", "--width"}, "tabplot: --width needs a value"},
      {{"--width=wide", "T.TXT"},
       "tabplot: --width needs a number of pixels, not \"wide\""},
      {{"--width", "100", "T.TXT"},
       "tabplot: --width must lie between 320 and 16384 pixels"},
      {{"--height", "200", "T.TXT"},
       "tabplot: --height must lie between 252 and 200000 pixels for 2 "
       "panels"},
      {{"T.TXT", "A.SVG", "B.SVG"},
       "tabplot: one table and one picture at most"},
      {{"--channels", "3", "T.TXT"},
       "tabplot: --channels: no channel 3 (the table has 2: 1 Bat 1 V, 2 +5 "
       "Volt Bus)"},
      {{"--channels", "Bat 2 V", "T.TXT"},
       "tabplot: --channels: no channel titled \"Bat 2 V\" (the table has: 1 "
       "Bat 1 V, 2 +5 Volt Bus)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first_line);
    RunResult result = run(c.args);
    EXPECT_EQ(result.exit_code, plot::kExitUsage);
    // Compares up to the first line end. If there is none, find gives npos and substr takes the
    // whole output.
    EXPECT_EQ(result.output.substr(0, result.output.find('\n')), c.first_line);
  }
  // A refused command must leave nothing behind, so the table is still the one entry in the
  // directory.
  EXPECT_EQ(test_support::listDir(dir_.path()),
            std::vector<std::string>{"T.TXT"});
}

TEST_F(TabplotRun, WritesBesideTheTableAndNeverOverAFile) {
  mkdir(file("pass").c_str(), 0777);
  // The name on disk differs in case from the one typed in the next run. The picture takes its
  // name from the disk, pass/P920419.SVG, not from the command line.
  writeFile(file("pass/P920419.txt"), kTableText);
  // The table's name is matched without regard to case.
  RunResult first = run({"PASS/p920419.TXT"});
  EXPECT_EQ(first.exit_code, 0) << first.output;
  EXPECT_EQ(first.output, "");
  std::string picture = readFile(file("pass/P920419.SVG"));
  EXPECT_NE(picture.find("<title>PACSAT telemetry, 1992-04-19 13:05:09 \u2013 "
                         "13:06:10 UTC</title>"),
            std::string::npos);

  // A second run finds the picture (in any case of letters) and leaves it.
  rename(file("pass/P920419.SVG").c_str(), file("pass/p920419.svg").c_str());
  RunResult again = run({"pass/P920419.txt"});
  // A system error is passed on as the exit code, here EEXIST, which is 17 as in the message.
  EXPECT_EQ(again.exit_code, EEXIST);
  // The message gives the name the picture would have had, not the lower-case name of the file in
  // its way.
  EXPECT_EQ(again.output, "I/O error 17 (File exists): pass/P920419.SVG\n");
  EXPECT_EQ(readFile(file("pass/p920419.svg")), picture);

  // A name given is used as given.
  RunResult named = run({"pass/P920419.txt", "out.svg"});
  EXPECT_EQ(named.exit_code, 0) << named.output;
  // The same table gives the same bytes under another name, so the picture may hold neither its
  // own name nor the time of drawing.
  EXPECT_EQ(readFile(file("out.svg")), picture);
}

TEST_F(TabplotRun, FailuresEndWithOneLineAndTheirCode) {
  writeFile(file("FLAGS.TXT"),
            "PACSAT     4/19/1992     UTC\r\n \r\n \r\n"
            "Time (UTC)              Status Byte Data(hex)\r\n");
  // The headings are valid but no row follows, so the table opens and the failure comes from
  // having nothing to draw.
  writeFile(file("EMPTY.TXT"),
            "PACSAT     4/19/1992     UTC\r\nTime (UTC),A\r\n \r\n");
  mkdir(file("DIR.TXT").c_str(), 0777);
  // Nothing writes to this FIFO. A plain blocking open for reading would wait without end, so the
  // program must find out what it has before it tries to read.
  mkfifo(file("FIFO.TXT").c_str(), 0666);
  struct Case {
    std::string table;
    int exit_code;
    std::string line;
  };
  // Failures of the system exit with their errno, such as ENOENT or EISDIR; the others use the
  // program's own codes.
  const Case cases[] = {
      {"MISSING.TXT", ENOENT,
       "I/O error 2 (No such file or directory): MISSING.TXT"},
      {"DIR.TXT", EISDIR, "I/O error 21 (Is a directory): DIR.TXT"},
      {"FIFO.TXT", plot::kExitNoInput, "FIFO.TXT: not a regular file"},
      {"FLAGS.TXT", plot::kExitNotTable,
       "FLAGS.TXT: not a table of ORBTAB or VALTAB: it is a status table of "
       "FLAGDUMP, which has no values"},
      {"EMPTY.TXT", plot::kExitNotTable, "EMPTY.TXT: no rows to draw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    RunResult result = run({c.table});
    EXPECT_EQ(result.exit_code, c.exit_code);
    // The whole output is compared, so a second line, or a missing line end, fails the test.
    EXPECT_EQ(result.output, c.line + "\n");
  }
  for (const std::string& name : test_support::listDir(dir_.path())) {
    // Looks for .SVG anywhere in the name, so a leftover with something added to its name is found
    // too.
    EXPECT_EQ(name.find(".SVG"), std::string::npos) << name;
  }
}

TEST_F(TabplotRun, NamesTheRowsItCannotReadAndDrawsTheRest) {
  writeFile(file("T.CSV"),
            "PACSAT     4/19/1992     UTC\r\n \r\n \r\nTime (UTC),A,B\r\n \r\n"
            "13:05:09,1.0000,2.0000\r\n13:05:10,x,2.0000\r\n"
            "13:05:11,1.0000\r\n13:05:12,1.5000,2.5000\r\n");
  RunResult result = run({"T.CSV"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.output,
            "T.CSV:7: not a row of numbers\n"
            "T.CSV:8: 1 value where the column titles name 2\n"
            "T.CSV: 2 rows were not read and not drawn\n");
  EXPECT_NE(readFile(file("T.SVG"))
                .find("2 rows from T.CSV (2 not readable, left out)"),
            std::string::npos);
}

TEST_F(TabplotRun, ChannelsByNumberRangeAndTitleInTheirOrder) {
  writeFile(file("T.CSV"),
            "PACSAT     4/19/1992     UTC\r\nTime (UTC),A,B,C,D\r\n"
            "13:05:09,1,2,3,4\r\n13:05:10,2,3,4,5\r\n");
  // "d" matches the title D without regard to case, "1-2" adds A and B, and "a" names a channel
  // already chosen and adds nothing, so the panels are D, A, B.
  RunResult result = run({"--channels", "d, 1-2,a", "T.CSV"});
  ASSERT_EQ(result.exit_code, 0) << result.output;
  std::string svg = readFile(file("T.SVG"));
  // The panel titles are recognized by their weight and colour in the SVG. If the chart's styling
  // changes, this pattern must change with it, or it finds no panels.
  std::regex title("font-weight=\"bold\" fill=\"#222222\">([^<]*)<");
  std::vector<std::string> panels;
  for (std::sregex_iterator i(svg.begin(), svg.end(), title), end; i != end;
       ++i) {
    panels.push_back((*i)[1]);
  }
  EXPECT_EQ(panels, (std::vector<std::string>{"D", "A", "B"}));
}

// Going over a file size limit raises SIGXFSZ, which would kill the program. The shell ignores
// that signal, an ignored signal stays ignored across exec, and so the write returns EFBIG
// instead. The program's path is the argument after the script, which the shell sees as $0.
TEST_F(TabplotRun, AFailedWriteLeavesNoPicture) {
  writeFile(file("T.TXT"), kTableText);
  // A file size limit of 512 bytes makes the write fail with EFBIG.
  RunResult result = runProgram(
      "/bin/sh",
      {"-c", "ulimit -f 1; trap '' XFSZ; exec \"$0\" T.TXT", tabplot()}, "",
      dir_.path());
  EXPECT_EQ(result.exit_code, EFBIG);
  EXPECT_EQ(result.output, "I/O error 27 (File too large): T.SVG\n");
  // What was written before the limit must be removed again, or the next run would find a file in
  // its way.
  EXPECT_FALSE(fileExists(file("T.SVG")));
}

// ---- End to end: real tables, drawn, rendered and looked at. ----

struct Pass {
  int32_t start;
  int rows;
  int step;
  int32_t time(int i) const { return start + i * step; }
  // A pass of 25 rows 60 s apart ends 24 * 60 = 1440 s after its start: from 11:00:00 to 11:24:00.
  int32_t last() const { return time(rows - 1); }
};

struct Picture {
  int width = 0, height = 0;
  // Three bytes a pixel, row after row from the top, with no padding between rows; drawn()
  // computes its index on that basis.
  std::vector<unsigned char> rgb;
  // A pixel that a data line drew: darker than the grid and the white.
  bool drawn(int x, int y) const {
    const unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    // The smallest of the three parts decides, because a coloured line may be bright in one of
    // them: pure red has a smallest part of 0, white has 255.
    return std::min({p[0], p[1], p[2]}) < 170;
  }
};

// The capture is fed to the program, which asks for its files through the keys and writes the
// table. The first letter of the table's name also names the capture and the picture: W.CSV goes
// with W.RAW and W.SVG.
struct EndToEndCase {
  const char* name;
  std::string capture;
  std::string program;
  std::vector<std::string> program_args;
  std::string keys;
  std::string table;
  std::vector<Pass> passes;
  size_t panels;
  std::string title;
};

std::string wodCaptureOf(const std::vector<Pass>& passes) {
  CaptureBuilder capture;
  capture.wodch("PACSAT", {0x0A, 0x13, 0x16});
  int n = 0;
  for (const Pass& pass : passes) {
    std::vector<capture_builder::WodRecord> records;
    for (int i = 0; i < pass.rows; ++i, ++n) {
      // n runs on over all passes up to 49, so the values reach at most 169 and 206 and fall no
      // lower than 102 in the third channel. Each fits a byte without wrapping round.
      records.push_back(
          {pass.time(i),
           {static_cast<char>(150 + n % 20), static_cast<char>(10 + 4 * n),
            static_cast<char>(200 - 2 * n)}});
      // A frame goes out when it holds five records or the pass ends, so no frame spans the gap
      // between two passes.
      if (records.size() == 5 || i + 1 == pass.rows) {
        capture.wod("PACSAT", records);
        records.clear();
      }
    }
  }
  return capture.take();
}

std::string tlmCaptureOf(const std::vector<Pass>& passes) {
  CaptureBuilder capture;
  int n = 0;
  for (const Pass& pass : passes) {
    for (int i = 0; i < pass.rows; ++i, ++n) {
      std::vector<capture_builder::TlmPair> pairs;
      for (int ch = 0; ch < 24; ++ch) {
        // The remainder keeps the values between 20 and 219, within a byte, and the term with ch
        // shifts each channel against the others so that the panels differ.
        pairs.push_back({static_cast<uint8_t>(ch),
                         static_cast<uint8_t>(20 + (n * 7 + ch * 13) % 200)});
      }
      capture.tlm("PACSAT", pass.time(i), pairs);
    }
  }
  return capture.take();
}

std::vector<EndToEndCase> endToEndCases() {
  // The first pass ends at 11:24:00 and the second begins at 12:30:00, which leaves 66 minutes
  // without data for the test to look at.
  const std::vector<Pass> wod = {{utcSeconds(1992, 4, 19, 11, 0, 0), 25, 60},
                                 {utcSeconds(1992, 4, 19, 12, 30, 0), 25, 60}};
  // Over midnight: VALTAB's rows give the time of day only.
  const std::vector<Pass> tlm = {{utcSeconds(1992, 4, 19, 23, 0, 0), 30, 61},
                                 {utcSeconds(1992, 4, 20, 0, 40, 0), 30, 61}};
  return {
      {"OrbtabComma",
       wodCaptureOf(wod),
       "orbtab",
       {"/c"},
       "W.RAW\nW.CSV\n",
       "W.CSV",
       wod,
       3,
       "PACSAT Whole Orbit Data, 1992-04-19 11:00:00 \u2013 12:54:00 UTC"},
      {"ValtabSpace",
       tlmCaptureOf(tlm),
       "valtab",
       {},
       "T.RAW\nT.TXT\n1",
       "T.TXT",
       tlm,
       24,
       "PACSAT telemetry, 1992-04-19 23:00:00 \u2013 1992-04-20 01:09:29 "
       "UTC"},
  };
}

void PrintTo(const EndToEndCase& c, std::ostream* out) { *out << c.name; }

class EndToEnd : public ::testing::TestWithParam<EndToEndCase> {};

// The tools are asked for first, in the test body itself, because the macro's FAIL and GTEST_SKIP
// return from the function they stand in.
TEST_P(EndToEnd, EachPanelDrawsItsPassesAndNothingInTheGap) {
  REQUIRE_TOOL(rsvg, "rsvg-convert", "librsvg2-bin");
  REQUIRE_TOOL(xmllint, "xmllint", "libxml2-utils");
  const EndToEndCase& c = GetParam();
  ScopedTempDir dir;
  std::string capture = c.table.substr(0, 1) + ".RAW";
  writeFile(dir.file(capture), c.capture);
  // The programs run in the temporary directory, so the example PACCOEF is copied there beside the
  // capture.
  writeFile(dir.file("PACCOEF"),
            readFile(std::string(TELEMETRY_SOURCE_DIR) + "/examples/PACCOEF"));
  RunResult made = runProgram(test_support::binaryPath(c.program),
                              c.program_args, c.keys, dir.path());
  ASSERT_EQ(made.exit_code, 0) << made.output;

  RunResult drawn = runProgram(tabplot(), {c.table}, "", dir.path());
  ASSERT_EQ(drawn.exit_code, 0) << drawn.output;
  EXPECT_EQ(drawn.output, "");
  std::string svg_name = c.table.substr(0, 1) + ".SVG";
  std::string svg = readFile(dir.file(svg_name));
  EXPECT_NE(svg.find("<title>" + c.title + "</title>"), std::string::npos)
      << svg.substr(0, 600);

  // With --noout xmllint prints nothing but its complaints, so empty output and exit code 0 mean
  // well-formed XML.
  RunResult lint = runProgram(xmllint, {"--noout", svg_name}, "", dir.path());
  EXPECT_EQ(lint.exit_code, 0) << lint.output;
  EXPECT_EQ(lint.output, "");

  RunResult png = runProgram(rsvg, {"-o", "P.PNG", svg_name}, "", dir.path());
  ASSERT_EQ(png.exit_code, 0) << png.output;
#ifndef TABPLOT_TEST_PNG
  if (std::getenv("CI") != nullptr) FAIL() << "built without libpng";
  GTEST_SKIP() << "built without libpng (apt-get install libpng-dev)";
#else
  Picture picture;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, dir.file("P.PNG").c_str()))
      << image.message;
  // The format must be set between the two reading calls: the first fills in width and height, and
  // PNG_IMAGE_SIZE below uses the format to size the buffer.
  image.format = PNG_FORMAT_RGB;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(
      png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr))
      << image.message;

  // Where the panels and their data stand.
  plot::ChartGeometry g;
  std::string why;
  // Asks the chart's own code for the layout at the default width. The sizes must match before any
  // pixel is looked at, or the coordinates below would point to the wrong places.
  ASSERT_TRUE(plot::chartGeometry(plot::kDefaultWidth, 0, c.panels, &g, &why));
  ASSERT_EQ(picture.width, g.width);
  ASSERT_EQ(picture.height, g.height);
  size_t frames = 0;
  for (size_t at = 0;
       (at = svg.find("class=\"frame\"", at)) != std::string::npos; ++at) {
    ++frames;
  }
  ASSERT_EQ(frames, c.panels);
  const int64_t begin = c.passes.front().start, end = c.passes.back().last();
  auto columnX = [&](int64_t t) {
    // Maps a time to its column in proportion to the whole span, rounding down. The last row's
    // time gives data_width itself, one past the last column, so the result is held at data_width
    // - 1.
    int64_t column = (t - begin) * g.data_width / (end - begin);
    return g.data_left +
           static_cast<int>(std::min<int64_t>(column, g.data_width - 1));
  };
  for (size_t k = 0; k < c.panels; ++k) {
    SCOPED_TRACE(testing::Message() << "panel " << k + 1);
    const int top = g.plotTop(k);
    auto drawnInColumn = [&](int x) {
      // Looks only at the height of this panel's plot, so lines of the panels above and below do
      // not count.
      for (int y = top; y < top + g.plot_height; ++y) {
        if (picture.drawn(x, y)) return true;
      }
      return false;
    };
    // Every column from a pass's first row to its last has its line.
    for (const Pass& pass : c.passes) {
      for (int x = columnX(pass.start); x <= columnX(pass.last()); ++x) {
        ASSERT_TRUE(drawnInColumn(x)) << "x " << x;
      }
    }
    // The gap between the passes stays empty (a dot of 2 pixels may stand
    // at each end).
    for (size_t p = 1; p < c.passes.size(); ++p) {
      int from = columnX(c.passes[p - 1].last()) + 4;
      int to = columnX(c.passes[p].start) - 4;
      // Without this a gap too narrow to hold any column would skip the loop and pass with nothing
      // checked.
      ASSERT_LT(from, to);
      for (int x = from; x <= to; ++x) {
        ASSERT_FALSE(drawnInColumn(x)) << "x " << x;
      }
    }
  }
#endif
}

INSTANTIATE_TEST_SUITE_P(Tables, EndToEnd, ::testing::ValuesIn(endToEndCases()),
                         [](const auto& param_info) {
                           return param_info.param.name;
                         });

TEST(SelectChannels, NumbersRangesAndTitles) {
  const std::vector<std::string> titles = {"Bat 1 V", "Bat 2 V", "EDAC",
                                           "UNKNOWN", "UNKNOWN"};
  struct Case {
    std::string list;
    std::vector<size_t> chosen;
  };
  // The list counts channels from 1, the result from 0. A title shared by two channels picks both,
  // spaces round an entry are ignored, and a channel named again is kept once: "1,bat 1 v,1-2"
  // gives 0 and 1.
  const Case cases[] = {
      {"3", {2}},          {"2-4", {1, 2, 3}},        {" edac , 1", {2, 0}},
      {"unknown", {3, 4}}, {"1,bat 1 v,1-2", {0, 1}},
  };
  for (const Case& c : cases) {
    std::vector<size_t> chosen;
    std::string why;
    EXPECT_TRUE(plot::selectChannels(titles, c.list, &chosen, &why)) << why;
    EXPECT_EQ(chosen, c.chosen) << c.list;
  }
  // With five titles 0 and 6 lie outside the range, 4-2 runs backwards, "Bat 3 V" is no title, and
  // "1,,2" has an empty entry. One wrong entry refuses the whole list.
  for (const char* wrong : {"0", "6", "4-2", "Bat 3 V", "1,,2"}) {
    std::vector<size_t> chosen;
    std::string why;
    EXPECT_FALSE(plot::selectChannels(titles, wrong, &chosen, &why)) << wrong;
  }
}

TEST(PictureName, BesideTheTableWithTheExtensionSvg) {
  EXPECT_EQ(plot::pictureNameFor("PA920419.TXT"), "PA920419.SVG");
  // A dot in a directory's name does not begin an extension, nor does the dot that begins a file's
  // name, so in both cases .SVG is added and nothing is replaced.
  EXPECT_EQ(plot::pictureNameFor("data/pass.one/TLM"), "data/pass.one/TLM.SVG");
  EXPECT_EQ(plot::pictureNameFor("a/.hidden"), "a/.hidden.SVG");
}

}  // namespace
