#include "core/console/console.h"

#include <string>
#include <vector>

#include "core/console/key_decoder.h"
#include "core/console/line_editor.h"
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
  ASSERT_TRUE(screen.readLine(&line, 12));
  EXPECT_EQ(line, "PA920419.RAW");
  screen.write("Output File Name:  ");
  ASSERT_TRUE(screen.readLine(&line, 3));
  EXPECT_EQ(line, "OUT");
  EXPECT_FALSE(screen.readLine(&line, 12));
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

// The name a terminal line gives for what was typed: the keys are decoded
// as a terminal sends them and edited until Enter; "<ended>" for the end
// of input.
std::string editedLine(const std::string& typed, size_t room = 60) {
  StringKeyInput input(typed);
  bool after_cr = false;
  LineEditor editor(room);
  for (Key key; decodeKey(input, &after_cr, &key);) {
    switch (editor.apply(key)) {
      case LineEditor::Outcome::kEntered:
        return editor.text();
      case LineEditor::Outcome::kEnded:
        return "<ended>";
      default:
        break;
    }
  }
  return "<ended>";
}

TEST(LineEditorTest, EditsInPlaceAndTakesNoControls) {
  using namespace std::string_literals;
  const std::string kLeft = "\x1b[D", kRight = "\x1b[C", kHome = "\x1b[H",
                    kEnd = "\x1b[F", kDelete = "\x1b[3~";
  const struct {
    std::string typed;
    const char* name;
  } kCases[] = {
      {"PA920419.RAW\r", "PA920419.RAW"},
      {"PA92041.RAW" + kLeft + kLeft + kLeft + kLeft + "9\r", "PA920419.RAW"},
      {"PA920419.RAX\x7fW\r", "PA920419.RAW"},  // DEL is Backspace
      {"PA920419.RAX\bW\n", "PA920419.RAW"},    // and so is BS
      {"XPA920419.RAW" + kHome + kDelete + "\r", "PA920419.RAW"},
      {"A920419.RAW" + kHome + "P" + kEnd + "\r", "PA920419.RAW"},
      {"PA" + kLeft + kLeft + kLeft + kRight + kRight + kRight + "9\r", "PA9"},
      {"JUNKPA.RAW" + kLeft + kLeft + kLeft + kLeft + kLeft + kLeft + "\x15\r",
       "PA.RAW"},                                              // Ctrl-U
      {"\x15" + kDelete + "\b" + kHome + kLeft + "A\r", "A"},  // at the edges
      // Ignored: Up, Down, PgUp, PgDn, Tab, Esc, other sequences and
      // control bytes, bytes above 0x7F.
      {"P\x1b[A\x1b[B\x1b[5~\x1b[6~\tA\r", "PA"},
      {"P\x1b[2~\x1b[1;5D\x1bOPA\r", "PA"},
      {"P\x01\x1b\x07\x0b\0;\xc3\xa9"s + "A\r", "PA"},
      {"\r", ""},
      {"\x04", "<ended>"},  // Ctrl-D on an empty line
      {"P\x04"
       "A\r",
       "PA"},                   // elsewhere it is ignored
      {"PA920419", "<ended>"},  // input ended before Enter
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(editedLine(c.typed), c.name)
        << "typed: " << ::testing::PrintToString(c.typed);
  }
  // A full line takes no more characters but still edits.
  EXPECT_EQ(editedLine("ABCDE" + kLeft + "\bX\r", 4), "ABXD");
  EXPECT_EQ(editedLine("ABCDE\r", 4), "ABCD");
}

TEST(ChooseConsoleTest, FullScreenOnlyWhereTheTerminalTakesIt) {
  const struct {
    bool stdout_terminal;
    const char* term;
    const char* no_color;
    bool stdin_terminal;
    int rows, columns;
    const char* choice;  // "plain", "colour", "mono"; "+wait" waits for room
  } kCases[] = {
      {false, "xterm", nullptr, true, 25, 80, "plain"},
      {false, "xterm", nullptr, false, 0, 0, "plain"},
      {true, "xterm", nullptr, true, 25, 80, "colour"},
      {true, "xterm-256color", nullptr, false, 25, 80, "colour"},
      {true, "dumb", nullptr, true, 25, 80, "plain"},
      {true, nullptr, nullptr, true, 25, 80, "plain"},
      {true, "", nullptr, true, 25, 80, "plain"},
      {true, "xterm", "1", true, 25, 80, "mono"},
      {true, "xterm", "", true, 25, 80, "colour"},  // empty: not set
      {true, "dumb", "1", true, 25, 80, "plain"},
      {true, "xterm", nullptr, true, 40, 120, "colour"},
      {true, "xterm", nullptr, true, 0, 0, "colour"},  // size not known
      // Too small: a notice when someone can answer it at the keyboard.
      {true, "xterm", nullptr, true, 24, 80, "colour+wait"},
      {true, "xterm", nullptr, true, 25, 79, "colour+wait"},
      {true, "xterm", "1", true, 20, 60, "mono+wait"},
      {true, "xterm", nullptr, false, 24, 80, "plain"},
      {true, "dumb", nullptr, true, 24, 80, "plain"},
  };
  for (const auto& c : kCases) {
    TerminalFacts facts;
    facts.stdout_terminal = c.stdout_terminal;
    facts.stdin_terminal = c.stdin_terminal;
    facts.term = c.term;
    facts.no_color = c.no_color;
    facts.rows = c.rows;
    facts.columns = c.columns;
    const ConsoleChoice choice = chooseConsole(facts);
    std::string got = !choice.full_screen ? "plain"
                      : choice.colour     ? "colour"
                                          : "mono";
    if (choice.wait_for_room) got += "+wait";
    EXPECT_EQ(got, c.choice)
        << "stdout terminal " << c.stdout_terminal << ", TERM "
        << (c.term ? c.term : "(unset)") << ", NO_COLOR "
        << (c.no_color ? c.no_color : "(unset)") << ", stdin terminal "
        << c.stdin_terminal << ", " << c.columns << " x " << c.rows;
  }
}

}  // namespace
}  // namespace core
