// VALTAB as the built program: piped keys in a scratch directory, and runs
// on a pseudo-terminal.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <string>
#include <vector>

#include "tests/support/log_texts.h"
#include "tests/support/pty_runner.h"
#include "tests/support/test_dirs.h"
#include "tests/support/vt_screen.h"
#include "tests/tlm/coefficient_lines.h"
#include "tools/capture_builder.h"

namespace {

using capture_builder::byteString;
using capture_builder::CaptureBuilder;
using capture_builder::utcSeconds;
using test_support::expectSameModes;
using test_support::freshTerminalModes;
using test_support::inKeyMode;
using test_support::PtyRun;
using test_support::ScopedTempDir;
using test_support::VtScreen;

using test_support::kCommonLogHeader;

// Arrow keys as a terminal sends them, against the two-byte DOS form in kDosDown; the program has
// to take both.
const std::string kUp = "\x1b[A";
const std::string kDown = "\x1b[B";
const std::string kEnd = "\x1b[F";
// The length is given because the string starts with a 0 byte, at which a plain literal would end.
const std::string kDosDown = std::string("\0P", 2);

std::string valtab() { return test_support::binaryPath("valtab"); }

// Right-justifies in 16 columns. Longer text is left whole, and the test on the size keeps the
// unsigned subtraction from wrapping round.
std::string pad16(const std::string& text) {
  return std::string(text.size() < 16 ? 16 - text.size() : 0, ' ') + text;
}

// A line of the table: the time, then the fields in the form of the
// delimiter (a space table pads each to 16 behind two spaces).
std::string tableLine(char delimiter, const std::string& time,
                      const std::vector<std::string>& fields) {
  std::string line = time;
  if (delimiter == ' ') line += "  ";
  for (const std::string& f : fields) {
    line += delimiter == ' ' ? pad16(f) : std::string(1, delimiter) + f;
  }
  return line + "\r\n";
}

// The part of the table above the rows: the satellite line, two lines of a single blank, the
// titles and one more blank line. "Time (UTC)" is 10 characters, as wide as a time and the two
// spaces behind it, so space-padded titles stand over their fields.
std::string head(const std::string& first_line, char delimiter,
                 const std::vector<std::string>& titles) {
  std::string titles_line = "Time (UTC)";
  for (const std::string& t : titles) {
    titles_line += delimiter == ' ' ? pad16(t) : std::string(1, delimiter) + t;
  }
  return first_line + "\r\n \r\n \r\n" + titles_line + "\r\n \r\n";
}

// One switch is given in lower case and one in upper case, so the runs cover both; no switch means
// a space table.
std::vector<std::string> argsFor(char delimiter) {
  if (delimiter == ',') return {"/c"};
  if (delimiter == '\t') return {"/T"};
  return {};
}

// Gives each test a scratch directory with a coefficient file and a capture for PACSAT, and runs
// the built program there with piped keys. run() hands back the raw result for runs that stop
// early, while table() answers the prompts, expects exit code 0 and returns the output file. Tests
// that need other channels or frames overwrite the two input files before the first run.
class ValtabTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeCoefficients(tlm_test::threeChannels());
    // Two frames, a STATUS frame between them, and one bad channel.
    const int32_t t = utcSeconds(1992, 4, 19, 13, 5, 9);
    CaptureBuilder capture;
    // The second frame leaves out channel 1, whose reading then counts as 0, and sends channel 2
    // as 0. Channel 99 is out of range and puts the 1 into the log row. The value 0xC0 equals the
    // frame delimiter byte and must still arrive as 192, shown as 96.0000.
    capture.tlm("PACSAT", t, {{0, 255}, {1, 0}, {2, 100}})
        .status("PACSAT", t + 30, "abc")
        .tlm("PACSAT", t + 61, {{2, 0}, {99, 5}, {0, 0xC0}});
    write("PA920419.RAW", capture.bytes());
  }
  void writeCoefficients(const std::vector<tlm_test::CoefficientLine>& lines) {
    write("PACCOEF", tlm_test::coefficientFile(lines));
  }
  void write(const std::string& name, const std::string& bytes) {
    test_support::writeFile(dir_.file(name), bytes);
  }
  std::string file(const std::string& name) {
    return test_support::readFile(dir_.file(name));
  }
  test_support::RunResult run(const std::string& keys, char delimiter = ' ') {
    return test_support::runProgram(valtab(), argsFor(delimiter), keys,
                                    dir_.path());
  }
  // Answers both prompts, then `menu_keys`; expects a normal end.
  std::string table(const std::string& menu_keys, char delimiter,
                    const std::string& out,
                    const std::string& input = "pa920419.raw") {
    // The prompts take whole lines and the menus single keys, so the menu keys follow the second
    // newline directly. The default name is typed in lower case although the file is stored in
    // upper case.
    test_support::RunResult result =
        run(input + "\n" + out + "\n" + menu_keys, delimiter);
    EXPECT_EQ(result.exit_code, 0) << result.output;
    return file(out);
  }

  // A new directory per test, so VALTAB.LOG holds nothing but the rows of that test's own runs.
  ScopedTempDir dir_;
};

const char kFirstLine[] = "PACSAT     4/19/1992     UTC";

// The first key answers the options menu: 1 takes all channels, 2 opens the channel menu. In
// "220*" the last key finds Bus Volts again and not DONE, because a picked item's text starts with
// an asterisk and item 1 comes first. In "2*" nothing is picked yet, so the asterisk reaches DONE
// and the table has times but no columns.
TEST_F(ValtabTest, EveryMenuPathInEveryDelimiter) {
  const struct {
    const char* name;
    std::string keys;
    std::vector<std::string> space_titles;
    std::vector<std::string> delimited_titles;
    std::vector<int> channels;  // of the columns, in order
  } kCases[] = {
      {"all channels",
       "1",
       {"Bus Volts", "Temp", "Power"},
       {"Bus Volts", "Temp", "Power"},
       {0, 1, 2}},
      {"all channels by Enter",
       "\r",
       {"Bus Volts", "Temp", "Power"},
       {"Bus Volts", "Temp", "Power"},
       {0, 1, 2}},
      // The same channel twice: its text begins with "****", and a delimited
      // table takes the second title from the text the first one left.
      {"picks by hotkey",
       "220*" + kEnd + "\r",
       {"Power", "0  Bus Vol", "0  Bus Vol"},
       {"Power", "0  Bus Vol", "0  Bus Volts"},
       {2, 0, 0}},
      {"picks by arrows and Enter",
       kDown + "\r" + kDosDown + "\r" + kUp + "\r" + kEnd + "\r",
       {"Temp", "Bus Volts"},
       {"Temp", "Bus Volts"},
       {1, 0}},
      {"DONE first", "2*", {}, {}, {}},
  };
  // By frame, then channel. Power in the first frame is 0.5 + 2 * 100 + 0.01 * 10000 = 300.5; in
  // the second its reading is 0, which leaves the constant 0.5.
  const char* kValues[][3] = {{"127.5000", "-1.5000", "300.5000"},
                              {"96.0000", "-1.5000", "0.5000"}};
  int runs = 0;
  std::string log_rows;
  for (char delimiter : {' ', ',', '\t'}) {
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + " delimiter [" + delimiter + "]");
      // A new output name for each run, so a result can't come from an earlier run's file.
      const std::string out = "OUT" + std::to_string(++runs) + ".TXT";
      std::string expected =
          head(kFirstLine, delimiter,
               delimiter == ' ' ? c.space_titles : c.delimited_titles);
      const char* times[] = {"13:05:09", "13:06:10"};
      for (int f = 0; f < 2; ++f) {
        std::vector<std::string> fields;
        for (int channel : c.channels) fields.push_back(kValues[f][channel]);
        expected += tableLine(delimiter, times[f], fields);
      }
      EXPECT_EQ(table(c.keys, delimiter, out), expected);
      log_rows += "PA920419.RAW        1        0        0\r\n";
    }
  }
  // The header is written once, and the 15 runs add one row each.
  EXPECT_EQ(file("VALTAB.LOG"), kCommonLogHeader + log_rows);
}

// The menu closes by itself after 16 picks, and DONE counts as one of them: 15 letters and DONE
// give 15 columns. A picked item loses its letter as hotkey, so each letter is used once.
TEST_F(ValtabTest, SixteenPicksEndTheMenu) {
  writeCoefficients(tlm_test::letterChannels(20));
  std::vector<capture_builder::TlmPair> pairs;
  for (int k = 0; k < 20; ++k) pairs.emplace_back(k, 10 + k);
  const int32_t t = utcSeconds(1992, 4, 19, 0, 0, 1);
  write("PA920419.RAW", CaptureBuilder().tlm("PACSAT", t, pairs).bytes());

  const struct {
    const char* name;
    std::string keys;
    int columns;
  } kCases[] = {
      {"the 16th channel", "2ABCDEFGHIJKLMNOP", 16},
      {"DONE as the 16th pick", "2abcdefghijklmno" + kEnd + "\r", 15},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> titles, fields;
    for (int k = 0; k < c.columns; ++k) {
      titles.push_back(std::string("Chan ") + char('A' + k));
      // The constant is k, the linear term 1 and the reading 10 + k, so channel 3 gives 3 + 13 =
      // 16.
      fields.push_back(std::to_string(10 + 2 * k) + ".0000");  // k + (10 + k)
    }
    const std::string out =
        std::string("S") + std::to_string(c.columns) + ".TXT";
    EXPECT_EQ(
        table(c.keys + "Q\r", ',', out),
        head(kFirstLine, ',', titles) + tableLine(',', "00:00:01", fields));
  }
}

TEST_F(ValtabTest, AllChannelsKeepEveryColumnAndEveryFrame) {
  // 75 lines: channels 71 to 74 cannot be sent, their readings count as 0.
  std::vector<tlm_test::CoefficientLine> lines = tlm_test::hexChannels(75);
  lines[73].constant = "-0.25";
  writeCoefficients(lines);
  const int32_t t = utcSeconds(1992, 4, 19, 23, 0, 0);
  CaptureBuilder capture;
  std::string expected_rows;
  for (int f = 0; f < 150; ++f) {
    std::vector<capture_builder::TlmPair> pairs;
    std::vector<std::string> fields;
    for (int k = 0; k < 75; ++k) {
      // Every third channel is missing from odd frames: its cell is 0.
      const bool sent = k <= 70 && !(f % 2 == 1 && k % 3 == 0);
      const int raw = (f + k) % 256;
      if (sent) pairs.emplace_back(k, raw);
      // With constant 0 and linear term 1 the result is the reading itself. Channel 73 can't be
      // sent, so its changed constant stands alone in every row.
      fields.push_back(k == 73 ? "-0.2500"
                               : std::to_string(sent ? raw : 0) + ".0000");
    }
    capture.tlm("PACSAT", t + 60 * f, pairs);
    char time[16];
    // The hour wraps at midnight: frame 60 is 00:00, and the last, frame 149, is (23 + 2) % 24 =
    // 01:29 on the next day.
    std::snprintf(time, sizeof time, "%02d:%02d:00", (23 + f / 60) % 24,
                  f % 60);
    expected_rows += tableLine(' ', time, fields);
  }
  write("PA920419.RAW", capture.bytes());
  std::vector<std::string> titles;
  for (int k = 0; k < 75; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "Ch %X", k);
    titles.push_back(name);
  }
  // The date is the last frame's: 150 minutes after 23:00.
  EXPECT_EQ(table("1", ' ', "ALL.TXT"),
            head("PACSAT     4/20/1992     UTC", ' ', titles) + expected_rows);
}

TEST_F(ValtabTest, CapturesWithoutCompleteFrames) {
  // No TLM frame at all: nothing to take coefficients for.
  write("STATUS.RAW", CaptureBuilder().status("PACSAT", 0, "abc").bytes());
  test_support::RunResult none = run("STATUS.RAW\nN.TXT\n1");
  EXPECT_EQ(none.exit_code, 0);
  EXPECT_NE(none.output.find(
                "\aSTATUS.RAW holds no TLM frame!\n\n\aProgram Aborted!"),
            std::string::npos)
      << none.output;
  EXPECT_EQ(file("N.TXT"), "");

  // A TLM frame cut off by the end of the capture: the head alone.
  CaptureBuilder cut;
  cut.tlm("LUSAT", utcSeconds(1992, 4, 20, 1, 2, 3), {{1, 2}, {3, 4}});
  // Only the last byte goes, the closing FEND. The time field is still whole, so the name and date
  // reach the table head, but the frame is never complete and gives no row.
  cut.cutAt(cut.size() - 1);
  write("LU920420.RAW", cut.bytes());
  write("LUCOEF", tlm_test::coefficientFile(tlm_test::threeChannels()));
  EXPECT_EQ(table("1", '\t', "CUT.TXT", "LU920420.RAW"),
            head("LUSAT     4/20/1992     UTC", '\t',
                 {"Bus Volts", "Temp", "Power"}));
  EXPECT_EQ(table("2*", ' ', "CUT2.TXT", "LU920420.RAW"),
            head("LUSAT     4/20/1992     UTC", ' ', {}));

  // Only the two runs that wrote a table have a row.
  EXPECT_EQ(file("VALTAB.LOG"),
            std::string(kCommonLogHeader) +
                "LU920420.RAW        0        0        0\r\n"
                "LU920420.RAW        0        0        0\r\n");
}

TEST_F(ValtabTest, StopsWithoutARow) {
  test_support::RunResult no_coefficients = [&] {
    // The directory has coefficients for PACSAT only, so a WEBER capture gets past the frame check
    // and stops at the missing file.
    write("WE920422.RAW", CaptureBuilder().tlm("WEBER", 0, {{1, 1}}).bytes());
    return run("WE920422.RAW\nW.TXT\n1");
  }();
  EXPECT_EQ(no_coefficients.exit_code, 0);
  EXPECT_NE(
      no_coefficients.output.find(
          "\aCould not find the file with the decoding equation coeficients!"),
      std::string::npos);

  // The keys run out inside the channel menu. That is the one stop here with exit code 1; missing
  // coefficients and q at the prompt both end with 0.
  test_support::RunResult ended = run("PA920419.RAW\nE.TXT\n2" + kDown);
  EXPECT_EQ(ended.exit_code, 1);
  EXPECT_NE(ended.output.find("Input ended"), std::string::npos)
      << ended.output;

  test_support::RunResult quit = run("q\n");
  EXPECT_EQ(quit.exit_code, 0);
  // The log exists with its header even though none of these runs added a row.
  EXPECT_EQ(file("VALTAB.LOG"), kCommonLogHeader);
}

// ---- On a terminal ----

TEST_F(ValtabTest, MenusOnATerminalWithArrowKeys) {
  PtyRun run(valtab(), {"/c"}, dir_.path());
  ASSERT_TRUE(run.waitFor("Input File Name:   ")) << run.output();
  run.send("PA920419.RAW\r");
  ASSERT_TRUE(run.waitFor("Output File Name:  ")) << run.output();
  run.send("TERM.TXT\r");
  // Both conditions are needed: the text may arrive while the terminal is still in line mode, and
  // a key should be sent only once the program reads single keys.
  ASSERT_TRUE(run.waitFor([&](const std::string& output) {
    return inKeyMode(run) &&
           output.find("Processing Options") != std::string::npos;
  })) << run.output();
  {
    VtScreen screen(run.output());
    SCOPED_TRACE(screen.screenText());
    EXPECT_EQ(screen.rowText(1), std::string(30, ' ') + "Processing Options");
    // The two options stand on rows 10 and 12 from column 30, and the bar starts on the first.
    // Cell (25, 1) shows that the menu colour fills the screen to its last row.
    EXPECT_EQ(screen.attributeAt(10, 30), 0x71);
    EXPECT_EQ(screen.attributeAt(12, 30), 0x17);
    EXPECT_EQ(screen.attributeAt(25, 1), 0x17);
    EXPECT_FALSE(screen.cursorVisible());
  }
  run.send(kDown);
  // Waits for the redrawn bar, not for some text, since moving the highlight changes only
  // attributes.
  ASSERT_TRUE(run.waitFor([&](const std::string& output) {
    return VtScreen(output).attributeAt(12, 30) == 0x71;
  }));
  run.send("\r");
  ASSERT_TRUE(run.waitFor("PACSAT Telemetry Parameters")) << run.output();
  run.send(kDown);
  ASSERT_TRUE(run.waitFor([&](const std::string& output) {
    return VtScreen(output).attributeAt(4, 5) == 0x71;
  }));
  run.send("\r");  // Temp
  ASSERT_TRUE(run.waitFor([&](const std::string& output) {
    // A pick puts asterisks in front of the item's text and leaves the menu open with the bar on
    // the same item.
    return VtScreen(output).rowText(4) == "    ** 1  Temp";
  })) << VtScreen(run.output()).screenText();
  {
    VtScreen screen(run.output());
    EXPECT_EQ(screen.attributeAt(4, 5), 0x71);
    EXPECT_EQ(screen.attributeAt(3, 5), 0x17);
    EXPECT_FALSE(screen.cursorVisible());
  }
  // From item 2 the first Up goes to item 1 and the second wraps round to the last item, DONE.
  run.send(kUp + kUp + "\r");  // DONE
  EXPECT_EQ(run.wait(), 0);
  VtScreen screen(run.output());
  EXPECT_TRUE(screen.cursorVisible());
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(screen.rowText(r), "") << r;
  EXPECT_EQ(screen.attributeAt(1, 1), 0x07);
  expectSameModes(run.terminalModes(), freshTerminalModes());
  // Temp has constant -1.5 and no linear or quadratic term, so both frames give the same field,
  // whatever was sent.
  EXPECT_EQ(file("TERM.TXT"), head(kFirstLine, ',', {"Temp"}) +
                                  tableLine(',', "13:05:09", {"-1.5000"}) +
                                  tableLine(',', "13:06:10", {"-1.5000"}));
}

// However the program is ended, from a menu or at a prompt, it has to restore the terminal modes,
// the colours and the cursor before it exits. Modes are compared with those of a fresh terminal,
// and the screen is rebuilt from all the output up to the exit.
TEST_F(ValtabTest, SignalsGiveTheTerminalBack) {
  const termios fresh = freshTerminalModes();
  const struct {
    const char* name;
    bool in_menu;
    int signal_number;
    bool typed;  // Ctrl-C at the keyboard rather than kill
  } kCases[] = {
      {"Ctrl-C in the channel menu", true, SIGINT, true},
      {"SIGINT in the channel menu", true, SIGINT, false},
      {"SIGTERM in the channel menu", true, SIGTERM, false},
      {"SIGINT at the prompt", false, SIGINT, false},
      {"SIGTERM at the prompt", false, SIGTERM, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    PtyRun run(valtab(), {}, dir_.path());
    ASSERT_TRUE(run.waitFor("Input File Name:   "));
    if (c.in_menu) {
      run.send("PA920419.RAW\rSIG.TXT\r");
      ASSERT_TRUE(run.waitFor([&](const std::string& output) {
        return inKeyMode(run) &&
               output.find("Processing Options") != std::string::npos;
      }));
      run.send("2");
      ASSERT_TRUE(run.waitFor("Telemetry Parameters"));
      // Makes sure the menu has hidden the cursor, or finding it visible at the end would prove
      // nothing.
      EXPECT_FALSE(VtScreen(run.output()).cursorVisible());
    }
    if (c.typed) {
      run.send("\x03");
    } else {
      run.signal(c.signal_number);
    }
    // The shell's convention for death by signal: 130 for SIGINT (2) and 143 for SIGTERM (15). A
    // typed Ctrl-C must end the same way as a sent SIGINT.
    EXPECT_EQ(run.wait(), 128 + c.signal_number);
    expectSameModes(run.terminalModes(), fresh);
    VtScreen screen(run.output());
    EXPECT_TRUE(screen.cursorVisible());
    // The menu is cleared away; at the prompt the banner stays.
    EXPECT_EQ(
        screen.rowText(4),
        c.in_menu ? "" : std::string(27, ' ') + "VALTAB       Version 1.10");
    EXPECT_EQ(screen.attributeAt(25, 80), 0x07);
    // Colours and cursor are reset last, after whatever the menu drew.
    const std::string kReset = "\x1b[0m\x1b[?25h";
    const std::string& output = run.output();
    ASSERT_GE(output.size(), kReset.size());
    EXPECT_EQ(output.substr(output.size() - kReset.size()), kReset);
    // The menu cases all name SIG.TXT as output; removing it lets each one start without a file of
    // that name.
    std::remove(dir_.file("SIG.TXT").c_str());
  }
  // Either no log at all or one with only the header will do; a row would mean that an interrupted
  // run was logged as finished.
  EXPECT_FALSE(test_support::fileExists(dir_.file("VALTAB.LOG")) &&
               file("VALTAB.LOG") != kCommonLogHeader);
}

}  // namespace
