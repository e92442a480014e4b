// The system console as programs meet it: console_probe run with piped
// input (plain text) and on a pseudo-terminal (ANSI, terminal modes).
#include <signal.h>
#include <termios.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/pty_runner.h"
#include "tests/support/test_dirs.h"
#include "tests/support/vt_screen.h"

namespace {

using test_support::inKeyMode;
using test_support::PtyRun;
using test_support::VtScreen;

std::string probe() { return test_support::binaryPath("console_probe"); }

bool inLineMode(const PtyRun& run) {
  tcflag_t flags = run.terminalModes().c_lflag;
  return (flags & ICANON) && (flags & ECHO);
}

TEST(PlainConsoleTest, PipedRunWritesPlainLines) {
  test_support::ScopedTempDir dir;
  test_support::RunResult run =
      test_support::runProgram(probe(),
                               {"attr=17",
                                "clear",
                                "hide",
                                "text=Title",
                                "move=5,1",
                                "text=Row5",
                                "move=5,10",
                                "text=Same",
                                "eol",
                                "move=22,1",
                                "bell",
                                "text=File: X",
                                "eraseeol",
                                "eol",
                                "move=23,1",
                                "move=18,1",
                                "text=Input File Name:   ",
                                "line",
                                "key",
                                "key",
                                "line",
                                "key",
                                "show"},
                               "PA920419.RAW\r\n1\r\nOUT\n\x1b[B", dir.path());
  EXPECT_EQ(run.exit_code, 0);
  // A move to another row ends an open line and nothing else; a read line
  // is echoed; the LF of "1\r\n" belongs to its Enter.
  EXPECT_EQ(run.output,
            "Title\n"
            "Row5Same\n"
            "\aFile: X\n"
            "Input File Name:   PA920419.RAW\n"
            "line=[PA920419.RAW]\n"
            "key=chr:31\n"
            "key=chr:0d\n"
            "OUT\n"
            "line=[OUT]\n"
            "key=ext:50\n");
  EXPECT_EQ(run.output.find('\x1b'), std::string::npos);
}

TEST(PlainConsoleTest, ALineKeepsWhatIsAskedForAndShowsAll) {
  test_support::ScopedTempDir dir;
  const std::string long_line(100000, 'L');
  test_support::RunResult run = test_support::runProgram(
      probe(), {"line=4", "line=4", "line=4"},
      "ABCDEFGHIJ\r\n" + long_line + "\na\rb\r\r\n", dir.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "ABCDEFGHIJ\nline=[ABCD]\n" + long_line +
                            "\nline=[LLLL]\na?b?\nline=[a?b?]\n");
}

TEST(PlainConsoleTest, EndOfInputEndsReads) {
  const struct {
    const char* input;
    std::vector<std::string> steps;
    const char* output;
  } kCases[] = {
      {"A\nB",
       {"line", "line", "line"},
       "A\nline=[A]\nB\nline=[B]\nline=end\n"},
      {"", {"line"}, "line=end\n"},
      {"\n", {"line", "key"}, "\nline=[]\nkey=end\n"},
      {"\x1b", {"key", "key"}, "key=chr:1b\nkey=end\n"},
  };
  test_support::ScopedTempDir dir;
  for (const auto& c : kCases) {
    test_support::RunResult run =
        test_support::runProgram(probe(), c.steps, c.input, dir.path());
    EXPECT_EQ(run.output, c.output)
        << "input " << ::testing::PrintToString(c.input);
    EXPECT_EQ(run.exit_code, 1);
  }
}

TEST(AnsiConsoleTest, DrawsAtRowAndColumnInDosColours) {
  test_support::ScopedTempDir dir;
  PtyRun run(
      probe(),
      {"attr=17", "clear", "move=3,10", "text=Hello", "attr=71", "move=12,30",
       "text=Item", "attr=0f", "move=1,75", "text=ABCDEFGHIJ", "attr=07",
       "move=20,1", "text=" + std::string(80, 'x'), "eol", "text=after", "bell",
       "key"},
      dir.path());
  ASSERT_TRUE(run.waitFor([&](const std::string& output) {
    return inKeyMode(run) && output.find("after\a") != std::string::npos;
  })) << run.output();
  VtScreen screen(run.output());
  SCOPED_TRACE(screen.screenText());
  EXPECT_EQ(screen.attributeAt(1, 1), 0x17);  // cleared in blue
  EXPECT_EQ(screen.attributeAt(25, 80), 0x17);
  EXPECT_EQ(screen.rowText(3), std::string(9, ' ') + "Hello");
  EXPECT_EQ(screen.attributeAt(3, 10), 0x17);
  EXPECT_EQ(screen.rowText(12), std::string(29, ' ') + "Item");
  EXPECT_EQ(screen.attributeAt(12, 30), 0x71);
  EXPECT_EQ(screen.attributeAt(12, 34), 0x17);
  EXPECT_EQ(screen.rowText(1), std::string(74, ' ') + "ABCDEF");
  EXPECT_EQ(screen.rowText(2), "GHIJ");
  EXPECT_EQ(screen.attributeAt(2, 1), 0x0F);
  // The 80th character moves on at once, as on DOS.
  EXPECT_EQ(screen.rowText(20), std::string(80, 'x'));
  EXPECT_EQ(screen.rowText(21), "");
  EXPECT_EQ(screen.rowText(22), "after");
  EXPECT_EQ(screen.attributeAt(22, 1), 0x07);
  EXPECT_EQ(screen.bellCount(), 1);
  run.send("q");
  EXPECT_EQ(run.wait(), 0);
}

TEST(AnsiConsoleTest, TerminalKeysArriveAsDosKeys) {
  const struct {
    std::string bytes;
    const char* line;
  } kCases[] = {
      {"\x1b[A", "key=ext:48"},
      {"\x1bOB", "key=ext:50"},
      {"\x1b[5~", "key=ext:49"},
      {"\x1b[4~", "key=ext:4f"},
      {std::string("\0M", 2), "key=ext:4d"},
      {"\x1b", "key=chr:1b"},  // nothing follows within the wait: Esc
      {"\r\n", "key=chr:0d"},
      {"z", "key=chr:7a"},  // and no second Enter before it
  };
  test_support::ScopedTempDir dir;
  PtyRun run(probe(),
             {"text=ready", "eol", "keys=" + std::to_string(std::size(kCases))},
             dir.path());
  ASSERT_TRUE(run.waitFor([&](const std::string&) { return inKeyMode(run); }));
  for (const auto& c : kCases) {
    size_t seen = run.output().size();
    run.send(c.bytes);
    run.waitFor([&](const std::string& output) {
      return output.find('\n', seen) != std::string::npos;
    });
    std::string written = run.output().substr(seen);
    std::erase(written, '\r');  // the terminal may add its own before LF
    EXPECT_EQ(written, std::string(c.line) + "\n")
        << "sent " << ::testing::PrintToString(c.bytes);
  }
  EXPECT_EQ(run.wait(), 0);
}

// A line typed at a terminal is edited by the console itself, in both
// forms (a dumb terminal takes backspaces), after keys as after a line; no
// key's sequence ends up in the line.
TEST(SystemConsoleTest, TypedLinesAreEditedInPlace) {
  const std::string kLeft = "\x1b[D";
  for (const char* term : {"TERM=xterm", "TERM=dumb"}) {
    SCOPED_TRACE(term);
    test_support::ScopedTempDir dir;
    PtyRun run(probe(), {"key", "text=Name: ", "line", "line"}, dir.path(),
               test_support::PtyOptions().setenv(term));
    ASSERT_TRUE(
        run.waitFor([&](const std::string&) { return inKeyMode(run); }));
    run.send("x");
    ASSERT_TRUE(run.waitFor("Name: ")) << run.output();
    EXPECT_TRUE(inKeyMode(run));
    run.send("PA92041.RAW" + kLeft + kLeft + kLeft + kLeft + "9\x1b[A\t\r");
    ASSERT_TRUE(run.waitFor("line=[PA920419.RAW]")) << run.output();
    run.send("abcX\x7f\x1b[H\x1b[3~\n");
    EXPECT_EQ(run.wait(), 0);
    VtScreen screen(run.output());
    SCOPED_TRACE(screen.screenText());
    EXPECT_EQ(screen.rowText(1), "key=chr:78");
    EXPECT_EQ(screen.rowText(2), "Name: PA920419.RAW");
    EXPECT_EQ(screen.rowText(3), "line=[PA920419.RAW]");
    EXPECT_EQ(screen.rowText(4), "bc");
    EXPECT_EQ(screen.rowText(5), "line=[bc]");
  }
}

// The environment decides the form: TERM dumb or unset gives plain text,
// NO_COLOR the full screen in the terminal's own colours with reverse video
// where the background is the brighter.
TEST(SystemConsoleTest, TermAndNoColorChooseTheForm) {
  const struct {
    std::string environment;
    bool escapes;
    uint8_t normal, highlight;
  } kCases[] = {
      {"TERM=xterm", true, 0x17, 0x71}, {"NO_COLOR=1", true, 0x07, 0x70},
      {"NO_COLOR=", true, 0x17, 0x71},  {"TERM=dumb", false, 0x07, 0x07},
      {"TERM", false, 0x07, 0x07},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.environment);
    test_support::ScopedTempDir dir;
    PtyRun run(probe(),
               {"attr=17", "clear", "text=a", "attr=71", "text=b", "attr=17",
                "text=c", "eol"},
               dir.path(), test_support::PtyOptions().setenv(c.environment));
    EXPECT_EQ(run.wait(), 0);
    EXPECT_EQ(run.output().find('\x1b') != std::string::npos, c.escapes)
        << ::testing::PrintToString(run.output());
    VtScreen screen(run.output());
    EXPECT_EQ(screen.rowText(1), "abc");
    EXPECT_EQ(screen.attributeAt(1, 1), c.normal);
    EXPECT_EQ(screen.attributeAt(1, 2), c.highlight);
    EXPECT_EQ(screen.attributeAt(1, 3), c.normal);
  }
}

TEST(AnsiConsoleTest, EchoesLinesItselfWhenInputIsNoTerminal) {
  test_support::ScopedTempDir dir;
  test_support::writeFile(dir.file("answers"), "PA920419.RAW\n");
  PtyRun run("/bin/sh",
             {"-c", "exec \"$0\" 'text=Name: ' line < answers", probe()},
             dir.path());
  EXPECT_EQ(run.wait(), 0);
  VtScreen screen(run.output());
  EXPECT_EQ(screen.rowText(1), "Name: PA920419.RAW") << screen.screenText();
  EXPECT_EQ(screen.rowText(2), "line=[PA920419.RAW]");
}

// Each way out while a menu has the cursor hidden and the terminal in key
// mode: the terminal gets its modes back and the cursor and colours are
// reset last.
TEST(AnsiConsoleTest, TerminalIsRestoredOnEveryWayOut) {
  const struct {
    const char* name;
    std::vector<std::string> extra_steps;
    std::string typed;  // typed once the key is awaited
    int signal_number;  // sent instead when not 0
    int exit_code;
  } kCases[] = {
      {"Ctrl-C", {}, "\x03", 0, 128 + SIGINT},
      {"SIGTERM", {}, "", SIGTERM, 128 + SIGTERM},
      {"SIGHUP", {}, "", SIGHUP, 128 + SIGHUP},
      {"exit() with the console alive", {"exit=3"}, "x", 0, 3},
      {"end of main", {}, "x", 0, 0},
  };
  test_support::ScopedTempDir dir;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> steps = {"attr=1f", "clear", "hide", "key"};
    steps.insert(steps.end(), c.extra_steps.begin(), c.extra_steps.end());
    PtyRun run(probe(), steps, dir.path());
    ASSERT_TRUE(
        run.waitFor([&](const std::string&) { return inKeyMode(run); }));
    if (c.signal_number != 0) {
      run.signal(c.signal_number);
    } else {
      run.send(c.typed);
    }
    EXPECT_EQ(run.wait(), c.exit_code);
    EXPECT_TRUE(inLineMode(run));
    const std::string kReset = "\x1b[0m\x1b[?25h";
    const std::string& output = run.output();
    ASSERT_GE(output.size(), kReset.size());
    EXPECT_EQ(output.substr(output.size() - kReset.size()), kReset)
        << ::testing::PrintToString(output);
    // A signal in a menu clears it in the terminal's own colours, so that
    // the shell does not write into it.
    if (c.signal_number != 0 || c.typed == std::string("\x03")) {
      VtScreen screen(output);
      EXPECT_EQ(screen.rowText(1), "");
      EXPECT_EQ(screen.attributeAt(25, 80), 0x07);
      EXPECT_EQ(screen.cursorRow(), 1);
    }
  }
}

TEST(AnsiConsoleTest, ASignalOutsideAMenuLeavesTheScreen) {
  test_support::ScopedTempDir dir;
  PtyRun run(probe(), {"clear", "text=Input File Name:   ", "line"},
             dir.path());
  ASSERT_TRUE(run.waitFor("Input File Name:   "));
  run.signal(SIGINT);
  EXPECT_EQ(run.wait(), 128 + SIGINT);
  EXPECT_TRUE(inLineMode(run));
  VtScreen screen(run.output());
  EXPECT_EQ(screen.rowText(1), "Input File Name:");
  EXPECT_TRUE(screen.cursorVisible());
}

// A progress line stands on row 25 beside the picture: the cursor stays
// where it was, a redraw keeps the line, and when it goes row 25 is the
// picture's again. A clear takes it away, and so does a signal.
TEST(AnsiConsoleTest, ProgressLineStandsBesideThePicture) {
  const std::string kReading = "Reading PA920419.RAW  45%";
  test_support::ScopedTempDir dir;
  {
    PtyRun run(probe(),
               {"attr=17", "clear", "move=25,1", "text=bottom", "move=3,10",
                "text=Hi", "progress=" + kReading, "key", "progress=", "key",
                "progress=Writing OUT.TXT  0%", "attr=07", "clear",
                "progress=", "text=after", "key"},
               dir.path());
    // The probe writes the key it read as a line, from the cursor on.
    auto shows = [](const VtScreen& screen, const std::string& bottom,
                    bool key_read) {
      return screen.rowText(3) ==
                 std::string(9, ' ') + (key_read ? "Hikey=chr:78" : "Hi") &&
             screen.rowText(25) == bottom &&
             screen.cursorRow() == (key_read ? 4 : 3) &&
             screen.cursorColumn() == (key_read ? 1 : 12);
    };
    ASSERT_TRUE(run.waitFor([&](const std::string& output) {
      return inKeyMode(run) && shows(VtScreen(output), kReading, false);
    })) << VtScreen(run.output()).screenText();
    VtScreen screen(run.output());
    EXPECT_EQ(screen.attributeAt(25, 1), 0x07);
    EXPECT_EQ(screen.attributeAt(25, 80), 0x07);
    EXPECT_EQ(screen.attributeAt(24, 80), 0x17);

    const size_t before_resize = run.output().size();
    run.resize(30, 80);
    EXPECT_TRUE(run.waitFor([&](const std::string& output) {
      const size_t clear = output.find("\x1b[2J", before_resize);
      return clear != std::string::npos &&
             shows(VtScreen(output.substr(clear)), kReading, false);
    })) << VtScreen(run.output()).screenText();

    run.send("x");
    ASSERT_TRUE(run.waitFor([&](const std::string& output) {
      return shows(VtScreen(output), "bottom", true);
    })) << VtScreen(run.output()).screenText();
    screen = VtScreen(run.output());
    EXPECT_EQ(screen.attributeAt(25, 1), 0x17);
    EXPECT_EQ(screen.attributeAt(25, 80), 0x17);

    run.send("x");
    ASSERT_TRUE(run.waitFor("after"));
    screen = VtScreen(run.output());
    EXPECT_EQ(screen.rowText(25), "") << screen.screenText();
    EXPECT_EQ(screen.rowText(1), "after");
    run.send("x");
    EXPECT_EQ(run.wait(), 0);
  }
  PtyRun run(
      probe(),
      {"clear", "text=Input File Name:   ", "progress=" + kReading, "line"},
      dir.path());
  ASSERT_TRUE(run.waitFor(kReading));
  run.signal(SIGINT);
  EXPECT_EQ(run.wait(), 128 + SIGINT);
  VtScreen screen(run.output());
  EXPECT_EQ(screen.rowText(1), "Input File Name:") << screen.screenText();
  EXPECT_EQ(screen.rowText(25), "");
}

}  // namespace
