/*
 * Holds the in-memory screen to the behaviour of a DOS text screen of 25 rows by 80 columns, both
 * counted from 1, and checks which form of console is chosen for a given terminal. The screen
 * tests drive a MemoryScreen by its cursor, then read back the text, the attributes and a
 * transcript of the calls. The last test turns each choice into a short word and compares it with
 * a table.
 */
#include "core/console/console.h"

#include <string>
#include <vector>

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
  // Column 10 plus the 11 characters written; the second write goes on where the first one
  // stopped.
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
  // Columns 78 to 80 take ABC and the rest starts row 2. The 77 is an index from 0, so it means
  // column 78.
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
  // Below the last row there is nowhere to go, so the rows move up by one: "first" is lost,
  // "second" becomes row 1 and "bottom" goes from 25 to 24.
  screen.endLine();
  EXPECT_EQ(screen.rowText(1), "second");
  EXPECT_EQ(screen.rowText(24), "bottom");
  EXPECT_EQ(screen.rowText(25), "");
  EXPECT_EQ(screen.cursorRow(), 25);

  screen.moveTo(25, 80);
  screen.setAttribute(0x17);
  // Filling column 80 of row 25 is enough to scroll, without a line end. "bottom" moves up again
  // to row 23, and the mark just written ends up on row 24.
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
  // Setting an attribute paints nothing by itself; it applies to what is cleared or written
  // afterwards.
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
  // The four letters cover columns 30 to 33, so 29 and 34 prove that the cells on either side kept
  // the attribute of the clear.
  EXPECT_EQ(screen.attributeAt(10, 29), 0x17);
  EXPECT_EQ(screen.attributeAt(10, 30), 0x71);
  EXPECT_EQ(screen.attributeAt(10, 33), 0x71);
  EXPECT_EQ(screen.attributeAt(10, 34), 0x17);
  EXPECT_EQ(screen.attribute(), 0x17);

  // Clearing begins with the cursor's own cell: columns 30 and 31 keep "it", 32 to 80 become blank
  // in the new attribute, and the cursor stays.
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
  // A clear is recorded as a form feed, a bell as BEL, a line end as LF and a move as @row,column,
  // so one string compares the order of text and calls.
  EXPECT_EQ(screen.transcript(), "\f\aNAME not found!\n@22,1a\ab\nc");
  EXPECT_EQ(screen.bellCount(), 2);
  // The BEL takes no cell, so b stands right behind a.
  EXPECT_EQ(screen.rowText(22), "ab");
  EXPECT_EQ(screen.rowText(23), "c");
}

TEST(MemoryScreenTest, ReadLineAnswersInOrderAndEchoes) {
  MemoryScreen screen({"PA920419.RAW", "OUT.TXT"});
  std::string line;
  screen.moveTo(18, 1);
  screen.write("Input File Name:   ");
  // The echo ends the line too, which is why the next prompt lands on row 19 without a move.
  ASSERT_TRUE(screen.readLine(&line, 12));
  EXPECT_EQ(line, "PA920419.RAW");
  screen.write("Output File Name:  ");
  // The limit cuts only what the caller gets; the echo on row 19 still shows the whole answer.
  ASSERT_TRUE(screen.readLine(&line, 3));
  EXPECT_EQ(line, "OUT");
  // Both answers are used up, so the read fails, and the cursor is still on row 20 afterwards.
  EXPECT_FALSE(screen.readLine(&line, 12));
  EXPECT_EQ(screen.rowText(18), "Input File Name:   PA920419.RAW");
  EXPECT_EQ(screen.rowText(19), "Output File Name:  OUT.TXT");
  EXPECT_EQ(screen.cursorRow(), 20);
}

TEST(ChooseConsoleTest, FullScreenOnlyWhereTheTerminalTakesIt) {
  const struct {
    bool stdout_terminal;
    const char* term;
    const char* no_color;
    bool stdin_terminal;
    // Room means at least 25 rows and 80 columns; one short in either, as 24 by 80 or 25 by 79, is
    // too small.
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
    // Added whatever the form is, so a plain console that wrongly waited would read "plain+wait"
    // and fail its case.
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
