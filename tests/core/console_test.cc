#include "core/console.h"

#include <string>
#include <vector>

#include "core/key_decoder.h"
#include "gtest/gtest.h"

namespace core {
namespace {

TEST(MemoryScreenTest, WritesAtTheCursorAndMovesOn) {
  MemoryScreen screen;
  screen.moveTo(3, 10);
  screen.write("Hello");
  screen.write(" there");
  EXPECT_EQ(screen.rowText(3), std::string(9, ' ') + "Hello there");
  EXPECT_EQ(screen.cursorRow(), 3);
  EXPECT_EQ(screen.cursorColumn(), 21);
  screen.writeLineAt(22, "File: X");
  EXPECT_EQ(screen.rowText(22), "File: X");
  EXPECT_EQ(screen.cursorRow(), 23);
  EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST(MemoryScreenTest, WrapsAfterColumn80AtOnce) {
  MemoryScreen screen;
  screen.moveTo(1, 78);
  screen.write("ABCDE");
  EXPECT_EQ(screen.rowText(1).substr(77), "ABC");
  EXPECT_EQ(screen.rowText(2), "DE");

  // The 80th character already moved the cursor on, so the line end leaves
  // an empty row, as on DOS.
  screen.moveTo(5, 1);
  screen.writeLine(std::string(80, 'x'));
  screen.write("after");
  EXPECT_EQ(screen.rowText(6), "");
  EXPECT_EQ(screen.rowText(7), "after");
}

TEST(MemoryScreenTest, LineEndAndWrapOnTheLastRowScroll) {
  MemoryScreen screen;
  screen.writeLineAt(1, "first");
  screen.writeLineAt(2, "second");
  screen.moveTo(25, 1);
  screen.write("bottom");
  screen.endLine();
  EXPECT_EQ(screen.rowText(1), "second");
  EXPECT_EQ(screen.rowText(24), "bottom");
  EXPECT_EQ(screen.rowText(25), "");
  EXPECT_EQ(screen.cursorRow(), 25);

  screen.moveTo(25, 80);
  screen.setAttribute(0x17);
  screen.write("!");
  EXPECT_EQ(screen.rowText(23), "bottom");
  EXPECT_EQ(screen.rowText(24).substr(79), "!");
  EXPECT_EQ(screen.attributeAt(25, 1), 0x17);  // the new row is blank in it
  EXPECT_EQ(screen.cursorRow(), 25);
  EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST(MemoryScreenTest, ClearsAndPaintsWithTheCurrentAttribute) {
  MemoryScreen screen;
  screen.writeLineAt(4, "old text");
  screen.setAttribute(0x17);
  screen.clearScreen();
  EXPECT_EQ(screen.rowText(4), "");
  EXPECT_EQ(screen.attributeAt(1, 1), 0x17);
  EXPECT_EQ(screen.attributeAt(25, 80), 0x17);
  EXPECT_EQ(screen.cursorRow(), 1);
  EXPECT_EQ(screen.cursorColumn(), 1);

  screen.moveTo(10, 30);
  screen.setAttribute(0x71);
  screen.write("item");
  screen.setAttribute(0x17);
  EXPECT_EQ(screen.attributeAt(10, 29), 0x17);
  EXPECT_EQ(screen.attributeAt(10, 30), 0x71);
  EXPECT_EQ(screen.attributeAt(10, 33), 0x71);
  EXPECT_EQ(screen.attributeAt(10, 34), 0x17);
  EXPECT_EQ(screen.attribute(), 0x17);

  screen.moveTo(10, 32);
  screen.setAttribute(0x07);
  screen.clearToEndOfLine();
  EXPECT_EQ(screen.rowText(10), std::string(29, ' ') + "it");
  EXPECT_EQ(screen.attributeAt(10, 32), 0x07);
  EXPECT_EQ(screen.attributeAt(10, 80), 0x07);
  EXPECT_EQ(screen.cursorColumn(), 32);
}

TEST(MemoryScreenTest, TranscriptKeepsTheOrderOfEverything) {
  MemoryScreen screen;
  screen.clearScreen();
  screen.bell();
  screen.write("NAME not found!");
  screen.endLine();
  screen.moveTo(22, 1);
  screen.write("a\ab\nc");  // a BEL and an LF inside text act as calls
  EXPECT_EQ(screen.transcript(), "\f\aNAME not found!\n@22,1a\ab\nc");
  EXPECT_EQ(screen.bellCount(), 2);
  EXPECT_EQ(screen.rowText(22), "ab");
  EXPECT_EQ(screen.rowText(23), "c");
}

TEST(MemoryScreenTest, ReadLineAnswersInOrderAndEchoes) {
  MemoryScreen screen({"PA920419.RAW", "OUT.TXT"});
  std::string line;
  screen.moveTo(18, 1);
  screen.write("Input File Name:   ");
  ASSERT_TRUE(screen.readLine(&line));
  EXPECT_EQ(line, "PA920419.RAW");
  screen.write("Output File Name:  ");
  ASSERT_TRUE(screen.readLine(&line));
  EXPECT_EQ(line, "OUT.TXT");
  EXPECT_FALSE(screen.readLine(&line));
  EXPECT_EQ(screen.rowText(18), "Input File Name:   PA920419.RAW");
  EXPECT_EQ(screen.rowText(19), "Output File Name:  OUT.TXT");
  EXPECT_EQ(screen.cursorRow(), 20);
}

// Keys as short names: Up, Enter, Esc, a printable character as itself,
// any other as chrHH or extHH.
std::string describe(const Key& key) {
  static const std::pair<uint8_t, const char*> kNames[] = {
      {kScanUp, "Up"},     {kScanDown, "Down"}, {kScanRight, "Right"},
      {kScanLeft, "Left"}, {kScanHome, "Home"}, {kScanEnd, "End"},
      {kScanPgUp, "PgUp"}, {kScanPgDn, "PgDn"}};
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
      // DOS extended keys: a 0 byte and the scan code.
      {"\0H\0P\0M\0K"s, "Up Down Right Left"},
      {"\0G\0O\0I\0Q"s, "Home End PgUp PgDn"},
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
  bool after_cr = false;
  Key key;
  ASSERT_TRUE(decodeKey(input, &after_cr, &key));
  EXPECT_EQ(key.code, kEnter);
  EXPECT_EQ(input.rest(), "\nNAME\n");
  dropLineFeedOfEnter(input, &after_cr);
  EXPECT_EQ(input.rest(), "NAME\n");
  dropLineFeedOfEnter(input, &after_cr);
  EXPECT_EQ(input.rest(), "NAME\n");
}

}  // namespace
}  // namespace core
