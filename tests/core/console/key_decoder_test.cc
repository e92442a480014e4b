// How bytes become keys: the table of sequences, the Enter of CR LF, and
// sequences that a slow link splits, in memory and at a terminal.
#include "core/console/key_decoder.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/console/console.h"
#include "gtest/gtest.h"
#include "tests/support/pty_runner.h"
#include "tests/support/test_dirs.h"
#include "tests/support/vt_screen.h"

namespace core {
namespace {

// Keys as short names: Up, Enter, Esc, a printable character as itself,
// any other as chrHH or extHH.
std::string describe(const Key& key) {
  static const std::pair<uint8_t, const char*> kNames[] = {
      {kScanUp, "Up"},     {kScanDown, "Down"}, {kScanRight, "Right"},
      {kScanLeft, "Left"}, {kScanHome, "Home"}, {kScanEnd, "End"},
      {kScanPgUp, "PgUp"}, {kScanPgDn, "PgDn"}, {kScanDelete, "Del"}};
  char hex[8];
  std::snprintf(hex, sizeof hex, "%02X", key.code);
  if (key.extended) {
    for (const auto& [code, name] : kNames) {
      if (code == key.code) return name;
    }
    return std::string("ext") + hex;
  }
  if (key.code == kEnter) return "Enter";
  if (key.code == kEscape) return "Esc";
  if (key.code > 0x20 && key.code < 0x7F) return std::string(1, key.code);
  return std::string("chr") + hex;
}

std::string decodeAll(const std::string& bytes) {
  MemoryScreen screen({}, bytes);
  std::string keys;
  Key key;
  while (screen.readKey(&key)) {
    if (!keys.empty()) keys += ' ';
    keys += describe(key);
  }
  return keys;
}

TEST(KeyDecoderTest, TurnsByteSequencesIntoKeys) {
  using namespace std::string_literals;
  const struct {
    std::string bytes;
    const char* keys;
  } kCases[] = {
      {"", ""},
      {"1q*", "1 q *"},
      {" \t\x7f\xe9", "chr20 chr09 chr7F chrE9"},
      // Enter: CR LF is one, other pairs are two.
      {"\r", "Enter"},
      {"\n", "Enter"},
      {"\r\n", "Enter"},
      {"\r\n\r\n", "Enter Enter"},
      {"\r\r", "Enter Enter"},
      {"\n\n", "Enter Enter"},
      {"\n\r", "Enter Enter"},
      {"2\r\nx", "2 Enter x"},
      // Terminal sequences.
      {"\x1b[A\x1b[B\x1b[C\x1b[D", "Up Down Right Left"},
      {"\x1bOA\x1bOB\x1bOC\x1bOD", "Up Down Right Left"},
      {"\x1b[H\x1b[1~\x1bOH", "Home Home Home"},
      {"\x1b[F\x1b[4~\x1bOF", "End End End"},
      {"\x1b[5~\x1b[6~", "PgUp PgDn"},
      {"\x1b[3~", "Del"},
      // DOS extended keys: a 0 byte and the scan code.
      {"\0H\0P\0M\0K"s, "Up Down Right Left"},
      {"\0G\0O\0I\0Q\0S"s, "Home End PgUp PgDn Del"},
      {"\0;"s, "ext3B"},
      {"\0\r"s, "ext0D"},
      {"a\0"s, "a ext00"},
      // A lone Esc; the byte behind it is the next key.
      {"\x1b", "Esc"},
      {"\x1bx", "Esc x"},
      {"\x1b\x1b[A", "Esc Up"},
      {"\x1b\r", "Esc Enter"},
      // Unknown or cut-off sequences are taken whole and do nothing.
      {"\x1b[2~z", "ext00 z"},
      {"\x1b[Zz", "ext00 z"},
      {"\x1b[1;5Az", "ext00 z"},
      {"\x1b[15;2~z", "ext00 z"},
      {"\x1bO~z", "ext00 z"},
      {"\x1bO5~z", "ext00 z"},
      {"\x1b[" + std::string(40, '1') + "~z", "ext00 z"},
      {"\x1b[", "ext00"},
      {"\x1b[12", "ext00"},
      {"\x1b[1\rz", "ext00 Enter z"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(decodeAll(c.bytes), c.keys)
        << "bytes: " << ::testing::PrintToString(c.bytes);
  }
}

// The LF of a CR LF is dropped only when the next byte is asked for, so an
// Enter at the end of what has arrived does not wait; a line read after
// the keys does not see it either.
TEST(KeyDecoderTest, LineFeedAfterEnterIsDroppedLazily) {
  StringKeyInput input("\r\nNAME\n");
  KeyState state;
  Key key;
  ASSERT_TRUE(decodeKey(input, &state, &key));
  EXPECT_EQ(key.code, kEnter);
  EXPECT_EQ(input.rest(), "\nNAME\n");
  dropLineFeedOfEnter(input, &state);
  EXPECT_EQ(input.rest(), "NAME\n");
  dropLineFeedOfEnter(input, &state);
  EXPECT_EQ(input.rest(), "NAME\n");
}

// Bytes that arrive in parts, each `gap_ms` after the one before. A wait
// shorter than the gap sees nothing, and its time passes; nothing sleeps.
class GappedKeyInput : public KeyInput {
 public:
  struct Part {
    int gap_ms;
    std::string bytes;
  };
  explicit GappedKeyInput(std::vector<Part> parts) : parts_(std::move(parts)) {}

  int peek(int wait_ms) override {
    while (part_ < parts_.size() && next_ == parts_[part_].bytes.size()) {
      ++part_;
      next_ = 0;
    }
    if (part_ == parts_.size()) return -1;
    int& gap = parts_[part_].gap_ms;
    if (next_ == 0 && gap > 0) {
      if (wait_ms != kWaitForInput && wait_ms < gap) {
        gap -= wait_ms;
        return -1;
      }
      gap = 0;
    }
    return static_cast<unsigned char>(parts_[part_].bytes[next_]);
  }
  void take() override { ++next_; }

 private:
  std::vector<Part> parts_;
  size_t part_ = 0;
  size_t next_ = 0;
};

// A lone Esc waits as briefly as before; a [ or O within a second of it
// still begins a sequence, whose later bytes may take as long again.
TEST(KeyDecoderTest, SequencesSplitByASlowLinkStayKeys) {
  using Parts = std::vector<GappedKeyInput::Part>;
  const struct {
    Parts parts;
    const char* keys;
  } kCases[] = {
      {{{0, "\x1b"}, {60, "["}, {100, "D"}}, "Esc Left"},
      {{{0, "\x1b"}, {60, "O"}, {100, "B"}}, "Esc Down"},
      {{{0, "\x1b"}, {990, "[A"}}, "Esc Up"},
      {{{0, "\x1b[1"}, {900, "~"}}, "Home"},
      {{{0, "\x1b"}, {30, "[A"}}, "Up"},
      {{{0, "\x1b"}, {60, "\x1b"}, {60, "[B"}}, "Esc Esc Down"},
      // Later than a second: what follows was typed after the Esc.
      {{{0, "\x1b"}, {1100, "[A"}}, "Esc [ A"},
      {{{0, "\x1b["}, {1100, "A"}}, "ext00 A"},
      {{{0, "\x1b"}, {60, "x"}}, "Esc x"},
      {{{0, "\x1b"}, {60, "\r"}}, "Esc Enter"},
  };
  for (const auto& c : kCases) {
    GappedKeyInput input(c.parts);
    KeyState state;
    std::string keys;
    for (Key key; decodeKey(input, &state, &key);) {
      if (!keys.empty()) keys += ' ';
      keys += describe(key);
    }
    EXPECT_EQ(keys, c.keys)
        << "first part: " << ::testing::PrintToString(c.parts[0].bytes);
  }
}

// Typed at a terminal over a slow link, with the gaps as they came.
void typeWithGaps(test_support::PtyRun& run,
                  const std::vector<std::pair<int, std::string>>& parts) {
  for (const auto& [gap_ms, bytes] : parts) {
    std::this_thread::sleep_for(std::chrono::milliseconds(gap_ms));
    run.send(bytes);
  }
}

TEST(KeyDecoderTerminalTest, ASplitSequenceEndsUpInNoName) {
  test_support::ScopedTempDir dir;
  test_support::PtyRun run(test_support::binaryPath("flagdump"), {},
                           dir.path());
  ASSERT_TRUE(run.waitFor("Input File Name:   ")) << run.output();
  typeWithGaps(run, {{0, "ABCDEFGH\x1b"}, {60, "["}, {100, "DZ\r"}});
  ASSERT_TRUE(run.waitFor("not found!")) << run.output();
  test_support::VtScreen screen(run.output());
  EXPECT_EQ(screen.rowText(1),
            "ABCDEFGZH not found!  Enter file name again or Q to quit")
      << screen.screenText();
  run.send("q\r");
  EXPECT_EQ(run.wait(), 0);
}

TEST(KeyDecoderTerminalTest, ASplitSequenceIsNoMenuKey) {
  test_support::ScopedTempDir dir;
  test_support::PtyRun run(test_support::binaryPath("console_probe"),
                           {"keys=3"}, dir.path());
  ASSERT_TRUE(run.waitFor(
      [&](const std::string&) { return test_support::inKeyMode(run); }));
  typeWithGaps(run, {{0, "\x1b"}, {60, "O"}, {100, "B"}, {0, "z"}});
  EXPECT_EQ(run.wait(), 0);
  test_support::VtScreen screen(run.output());
  EXPECT_EQ(screen.rowText(1), "key=chr:1b") << screen.screenText();
  EXPECT_EQ(screen.rowText(2), "key=ext:50");
  EXPECT_EQ(screen.rowText(3), "key=chr:7a");
}

}  // namespace
}  // namespace core
