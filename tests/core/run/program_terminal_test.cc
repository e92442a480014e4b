// The programs at a terminal as people meet it: a window too small for the
// picture, Ctrl-Z and fg in a menu, a resize in a menu, a long run, Ctrl-C
// while Ctrl-S holds the output.
#include <signal.h>
#include <termios.h>

#include <cctype>
#include <chrono>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/pty_runner.h"
#include "tests/support/test_dirs.h"
#include "tests/support/vt_screen.h"
#include "tools/capture_builder.h"

namespace {

using test_support::inKeyMode;
using test_support::PtyRun;
using test_support::ScopedTempDir;
using test_support::VtScreen;

const std::string kDown = "\x1b[B";
const char kNotice80x24[] =
    "needs a terminal of 80 \xc3\x97 25 or larger; this one is 80 \xc3\x97 "
    "24: enlarge the window, or Q to quit";
const char kFlagdumpTitle[] = "FLAGDUMP     Version 1.6";

std::string flagdump() { return test_support::binaryPath("flagdump"); }

TEST(SmallWindowTest, NoticeUntilTheWindowIsLargeEnough) {
  const termios fresh = test_support::freshTerminalModes();
  const struct {
    const char* name;
    std::string typed;  // at the notice; empty: the window is enlarged
    int exit_code;
  } kCases[] = {
      {"enlarged", "", 0},
      {"Q", "xQ", 0},
      {"Ctrl-C", "\x03", 128 + SIGINT},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    PtyRun run(flagdump(), {}, dir.path(),
               test_support::PtyOptions().window(24, 80));
    ASSERT_TRUE(run.waitFor(kNotice80x24)) << run.output();
    EXPECT_EQ(run.output().find(kFlagdumpTitle), std::string::npos);
    EXPECT_TRUE(test_support::listDir(dir.path()).empty());  // no log yet
    if (c.typed.empty()) {
      run.resize(25, 80);
      ASSERT_TRUE(run.waitFor("Input File Name:   ")) << run.output();
      VtScreen screen(run.output());
      EXPECT_EQ(screen.rowText(4), std::string(28, ' ') + kFlagdumpTitle)
          << screen.screenText();
      EXPECT_EQ(screen.rowText(16), "Input File Name:");
      run.send("q\r");
    } else {
      run.send(c.typed);
    }
    EXPECT_EQ(run.wait(), c.exit_code);
    test_support::expectSameModes(run.terminalModes(), fresh);
    VtScreen screen(run.output());
    EXPECT_TRUE(screen.cursorVisible());
    if (!c.typed.empty()) {
      // The notice goes; Q says what it says at the input prompt.
      EXPECT_EQ(screen.rowText(1), c.exit_code == 0 ? "User ABORT!" : "")
          << screen.screenText();
      EXPECT_EQ(screen.rowText(2), "");
      EXPECT_TRUE(test_support::listDir(dir.path()).empty());
    }
  }
}

TEST(SmallWindowTest, PlainFormWhenNobodyCouldAnswer) {
  ScopedTempDir dir;
  test_support::writeFile(dir.file("answers"), "q\n");
  PtyRun run("/bin/sh", {"-c", "exec \"$0\" < answers", flagdump()}, dir.path(),
             test_support::PtyOptions().window(24, 80));
  EXPECT_EQ(run.wait(), 0);
  EXPECT_EQ(run.output().find('\x1b'), std::string::npos) << run.output();
  EXPECT_NE(run.output().find(kFlagdumpTitle), std::string::npos);
  EXPECT_NE(run.output().find("User ABORT!"), std::string::npos);
}

// Two pictures cell by cell.
void expectSamePicture(const VtScreen& a, const VtScreen& b) {
  for (int r = 1; r <= VtScreen::kRows; ++r) {
    EXPECT_EQ(a.rowText(r), b.rowText(r)) << "row " << r;
    for (int c = 1; c <= VtScreen::kColumns; ++c) {
      ASSERT_EQ(a.attributeAt(r, c), b.attributeAt(r, c))
          << "row " << r << ", column " << c;
    }
  }
  EXPECT_EQ(a.cursorVisible(), b.cursorVisible());
}

// VALTAB in its channel menu, highlight on the second channel.
class ChannelMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"PA920419.RAW", "PACCOEF"}) {
      test_support::writeFile(dir_.file(name), test_support::readExample(name));
    }
  }

  void openChannelMenu(PtyRun& run) {
    ASSERT_TRUE(run.waitFor("Input File Name:   ")) << run.output();
    run.send("PA920419.RAW\rMENU.TXT\r");
    ASSERT_TRUE(run.waitFor([&](const std::string& output) {
      return inKeyMode(run) &&
             output.find("Processing Options") != std::string::npos;
    })) << run.output();
    run.send("2");
    ASSERT_TRUE(run.waitFor("PACSAT Telemetry Parameters")) << run.output();
    run.send(kDown);
    ASSERT_TRUE(waitForHighlightOn(run, 4));
  }

  // The item in column 5 of `row` highlighted, the others normal.
  static bool highlightOn(const VtScreen& screen, int row) {
    for (int r = 3; r <= 24; ++r) {
      if ((screen.attributeAt(r, 5) == 0x71) != (r == row)) return false;
    }
    return screen.rowText(1) ==
               std::string(26, ' ') + "PACSAT Telemetry Parameters" &&
           !screen.cursorVisible();
  }
  static bool waitForHighlightOn(PtyRun& run, int row, size_t from = 0) {
    return run.waitFor([&](const std::string& output) {
      return highlightOn(VtScreen(output.substr(from)), row);
    });
  }

  void finishMenu(PtyRun& run) {
    run.send("\x1b[F\r");  // End Enter: DONE
    EXPECT_EQ(run.wait(), 0);
  }

  ScopedTempDir dir_;
};

TEST_F(ChannelMenuTest, CtrlZGivesTheTerminalBackAndFgTheMenu) {
  const termios fresh = test_support::freshTerminalModes();
  for (bool typed : {true, false}) {
    SCOPED_TRACE(typed ? "Ctrl-Z typed" : "SIGTSTP sent");
    std::remove(dir_.file("MENU.TXT").c_str());
    PtyRun run(test_support::binaryPath("valtab"), {}, dir_.path());
    openChannelMenu(run);
    if (typed) {
      run.send("\x1a");
    } else {
      run.signal(SIGTSTP);
    }
    ASSERT_TRUE(run.waitFor([&](const std::string& output) {
      return run.stopped() && output.ends_with("\x1b[?25h");
    })) << run.output();
    // Stopped: the terminal as before the start, the screen cleared in its
    // own colours, the cursor shown.
    test_support::expectSameModes(run.terminalModes(), fresh);
    {
      VtScreen screen(run.output());
      EXPECT_TRUE(screen.cursorVisible());
      for (int r = 1; r <= VtScreen::kRows; ++r) {
        EXPECT_EQ(screen.rowText(r), "") << r;
      }
      EXPECT_EQ(screen.attributeAt(25, 80), 0x07);
    }
    const size_t stopped_at = run.output().size();
    run.signal(SIGCONT);
    ASSERT_TRUE(waitForHighlightOn(run, 4, stopped_at)) << run.output();
    ASSERT_TRUE(
        run.waitFor([&](const std::string&) { return inKeyMode(run); }));
    run.send(kDown);
    ASSERT_TRUE(waitForHighlightOn(run, 5))
        << VtScreen(run.output()).screenText();
    finishMenu(run);
  }
}

TEST_F(ChannelMenuTest, ResizesDrawThePictureAgainWhole) {
  PtyRun run(test_support::binaryPath("valtab"), {}, dir_.path());
  openChannelMenu(run);
  const VtScreen before(run.output());

  // Larger: the bytes after the resize alone make the same picture.
  size_t from = run.output().size();
  run.resize(40, 120);
  ASSERT_TRUE(waitForHighlightOn(run, 4, from)) << run.output().substr(from);
  expectSamePicture(VtScreen(run.output().substr(from)), before);

  // Smaller: the notice, keys typed meanwhile do nothing; enlarged, the
  // picture comes back as it was.
  from = run.output().size();
  run.resize(20, 60);
  ASSERT_TRUE(run.waitFor([&](const std::string& output) {
    return output.find("this one is 60 \xc3\x97 20", from) != std::string::npos;
  }));
  run.send(kDown + "x");
  from = run.output().size();
  run.resize(25, 80);
  ASSERT_TRUE(waitForHighlightOn(run, 4, from)) << run.output().substr(from);
  expectSamePicture(VtScreen(run.output().substr(from)), before);

  run.send(kDown);
  ASSERT_TRUE(waitForHighlightOn(run, 5));
  finishMenu(run);
}

// Q at the notice of a window that shrank in the menu quits as at the
// input prompt: the table made so far stays as it was (empty), the log
// gets no row, and the exit code is 0.
TEST_F(ChannelMenuTest, QAtTheNoticeInTheMenuQuits) {
  const termios fresh = test_support::freshTerminalModes();
  PtyRun run(test_support::binaryPath("valtab"), {}, dir_.path());
  openChannelMenu(run);
  const std::string log = test_support::readFile(dir_.file("VALTAB.LOG"));
  const size_t from = run.output().size();
  run.resize(20, 60);
  ASSERT_TRUE(run.waitFor([&](const std::string& output) {
    return output.find("this one is 60 \xc3\x97 20", from) != std::string::npos;
  }));
  run.send("Q");
  EXPECT_EQ(run.wait(), 0);
  test_support::expectSameModes(run.terminalModes(), fresh);
  VtScreen screen(run.output());
  EXPECT_EQ(screen.rowText(1), "User ABORT!") << screen.screenText();
  EXPECT_EQ(screen.rowText(2), "");
  EXPECT_TRUE(screen.cursorVisible());
  EXPECT_EQ(test_support::readFile(dir_.file("MENU.TXT")), "");
  EXPECT_EQ(test_support::readFile(dir_.file("VALTAB.LOG")), log);
}

// The texts row 25 showed in turn, each number as "#".
std::vector<std::string> bottomRowTexts(const std::string& output) {
  VtScreen screen;
  std::vector<std::string> texts = {""};
  for (char c : output) {
    screen.feed(std::string_view(&c, 1));
    if (c != 'H') continue;  // a move ends every change of the row
    std::string text;
    for (char t : screen.rowText(VtScreen::kRows)) {
      const bool digit = std::isdigit(static_cast<unsigned char>(t)) != 0;
      if (!digit || text.empty() || text.back() != '#') {
        text += digit ? '#' : t;
      }
    }
    if (text != texts.back()) texts.push_back(text);
  }
  return texts;
}

// Runs of a few blocks made long by a clock that runs fast: at a terminal
// row 25 tells what is being done and how far, and when the run ends the
// screen is the one a short run leaves, cursor and all. From a pipe
// nothing changes.
TEST(LongRunTest, ProgressOnRow25AtATerminalOnly) {
  const std::string mixed = capture_builder::mixedCapture(1, 400000);
  std::string no_tlm_ahead;
  {
    capture_builder::CaptureBuilder capture;
    while (capture.size() < 400000) {
      capture.status("PACSAT", 703684800, std::string(100, 's'));
    }
    no_tlm_ahead = capture.tlm("PACSAT", 703684800, {{0, 1}}).take();
  }
  const std::string kReading = "Reading MIXED.RAW  #%  #.# of #.# MB";
  const std::string kWriting = "Writing OUT.TXT  #%";
  const struct {
    const char* program;
    const std::string& capture;
    const char* key;  // typed in the menu
    std::vector<std::string> shown;
  } kCases[] = {
      {"flagdump", mixed, "", {"", kReading, kWriting, ""}},
      {"valtab", mixed, "1", {"", kReading, "", kWriting, ""}},
      {"orbtab",
       mixed,
       "",
       {"", kReading, "Sorting #,# WOD records", kWriting, ""}},
      {"retitle",
       no_tlm_ahead,
       "",
       {"", "Reading MIXED.RAW  #%  #.# of #.# MB", ""}},
  };
  const std::string slow_clock =
      "LD_PRELOAD=" + test_support::binaryPath("libslow_clock.so");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.program);
    const std::string binary = test_support::binaryPath(c.program);
    const bool prompts = std::string(c.program) != "retitle";
    std::string screens[2];
    std::string tables[2];
    std::string piped[2];
    for (bool slow : {false, true}) {
      for (bool terminal : {true, false}) {
        ScopedTempDir dir;
        test_support::writeFile(dir.file("MIXED.RAW"), c.capture);
        test_support::writeFile(dir.file("PACCOEF"),
                                test_support::readExample("PACCOEF"));
        if (!terminal) {
          std::vector<std::string> args = {binary};
          if (slow) args.insert(args.begin(), slow_clock);
          const test_support::RunResult run = test_support::runProgram(
              "/usr/bin/env", args,
              prompts ? std::string("MIXED.RAW\nOUT.TXT\n") + c.key : "",
              dir.path());
          EXPECT_EQ(run.exit_code, 0);
          piped[slow] = run.output;
          continue;
        }
        test_support::PtyOptions options;
        if (slow) options.setenv(slow_clock);
        PtyRun run(binary, {}, dir.path(), options);
        if (prompts) {
          ASSERT_TRUE(run.waitFor("Input File Name:   ")) << run.output();
          run.send("MIXED.RAW\r");
          ASSERT_TRUE(run.waitFor("Output File Name:  ")) << run.output();
          run.send("OUT.TXT\r");
        }
        if (*c.key != '\0') {
          ASSERT_TRUE(run.waitFor([&](const std::string& output) {
            return inKeyMode(run) &&
                   output.find("Processing Options") != std::string::npos;
          })) << run.output();
          run.send(c.key);
        }
        EXPECT_EQ(run.wait(), 0);
        screens[slow] = run.output();
        if (prompts) tables[slow] = test_support::readFile(dir.file("OUT.TXT"));
      }
    }
    EXPECT_EQ(piped[true], piped[false]);
    EXPECT_EQ(bottomRowTexts(screens[false]), std::vector<std::string>{""});
    EXPECT_EQ(bottomRowTexts(screens[true]), c.shown);
    const VtScreen short_run(screens[false]);
    const VtScreen long_run(screens[true]);
    expectSamePicture(long_run, short_run);
    EXPECT_EQ(long_run.cursorRow(), short_run.cursorRow());
    EXPECT_EQ(long_run.cursorColumn(), short_run.cursorColumn());
    EXPECT_EQ(tables[true], tables[false]);
  }
}

// Ctrl-S stops the output of a walk that reports damage all along, so the
// program waits in a write to the terminal. A signal then ends it at once:
// the table it made is removed, the terminal's modes come back and the
// reset is given up, not waited for until Ctrl-Q. (Typed at the terminal,
// Ctrl-C also lets the output go on, as Linux restarts it for a signal
// key; a signal from elsewhere does not.)
TEST(StoppedOutputTest, ASignalEndsARunWhoseOutputCtrlSHolds) {
  const termios fresh = test_support::freshTerminalModes();
  ScopedTempDir dir;
  {
    capture_builder::CaptureBuilder capture;
    for (int i = 0; i < 200000; ++i) {
      capture.illegalCallSign("TLM", "PACSAT", "x");
    }
    test_support::writeFile(dir.file("BAD.RAW"), capture.take());
  }
  const struct {
    const char* name;
    int signal_number;  // sent by kill; 0: Ctrl-C typed
  } kCases[] = {
      {"kill -INT", SIGINT},   {"kill -TERM", SIGTERM}, {"kill -HUP", SIGHUP},
      {"kill -QUIT", SIGQUIT}, {"Ctrl-C typed", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    PtyRun run(flagdump(), {}, dir.path());
    ASSERT_TRUE(run.waitFor("Input File Name:   ")) << run.output();
    run.send("BAD.RAW\rOUT.TXT\r");
    ASSERT_TRUE(run.waitFor("Illegal Call Sign Error Logged"));
    ASSERT_TRUE(test_support::fileExists(dir.file("OUT.TXT")));
    run.send("\x13");  // Ctrl-S
    // Whatever was on its way is read; then nothing more comes.
    size_t seen = 0;
    int quiet_polls = 0;
    ASSERT_TRUE(run.waitFor([&](const std::string& output) {
      quiet_polls = output.size() == seen ? quiet_polls + 1 : 0;
      seen = output.size();
      return quiet_polls >= 20;
    }));
    if (c.signal_number != 0) {
      run.signal(c.signal_number);
    } else {
      run.send("\x03");
    }
    const int signal_number = c.signal_number != 0 ? c.signal_number : SIGINT;
    EXPECT_EQ(run.wait(std::chrono::seconds(5)), 128 + signal_number);
    EXPECT_FALSE(test_support::fileExists(dir.file("OUT.TXT")));
    test_support::expectSameModes(run.terminalModes(), fresh);
  }
}

}  // namespace
