/*
 * Drives the option menu and the channel menu with scripted keys and checks what they select and
 * show. Each test builds a coefficient table, hands a string of keys to a MenuScreen and runs
 * choose() or select(), which leave their results in a MenuRun. It then looks at the selected item
 * numbers, the marked texts of the pick list and the recorded screens. Items, rows, columns and
 * selection entries all count from 1. In the attributes, 0x17 is an ordinary item and 0x71 the one
 * under the bar.
 */
#include "tlm/channel_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/calib/coefficients.h"
#include "tests/tlm/coefficient_lines.h"
#include "tests/tlm/menu_screen.h"

namespace {

using tlm_test::kDown;
using tlm_test::kEnd;
using tlm_test::kEnter;
using tlm_test::kHome;
using tlm_test::kLeft;
using tlm_test::kRight;
using tlm_test::kUp;
using tlm_test::MenuScreen;
using tlm_test::Shown;

// Goes through the text parser, so the tables are made the way a coefficient file would make them.
core::CoefficientTable table(
    const std::vector<tlm_test::CoefficientLine>& lines) {
  return core::parseCoefficientText(tlm_test::coefficientFile(lines));
}

// What row `row` shows from `column` on, `length` characters.
std::string at(const Shown& shown, int row, int column, size_t length) {
  std::string text = shown.rows[row];
  // Padding lets a short row compare as blanks and keeps substr() from throwing when `column` lies
  // past its text.
  text.resize(core::kScreenColumns, ' ');
  return text.substr(column - 1, length);
}

// The attribute over the item's whole text, or 0 when it is not even.
uint8_t itemAttribute(const Shown& shown, int row, int column, size_t length) {
  // A bar that covers only part of the range gives 0, which matches neither 0x71 nor 0x17 and so
  // fails the comparison.
  uint8_t first = shown.attributeAt(row, column);
  for (size_t i = 1; i < length; ++i) {
    if (shown.attributeAt(row, column + static_cast<int>(i)) != first) return 0;
  }
  return first;
}

// The pick list is kept beside the selection because a run changes it too: picked items get "**"
// put before their text.
struct MenuRun {
  tlm::PickList pick_list;
  tlm::ChannelSelection selection;
  core::Status status;
};

// The 0x07 passed here is the attribute that expectScreenGivenBack() looks for afterwards.
void choose(MenuScreen& screen, const core::CoefficientTable& coefficients,
            MenuRun* run) {
  run->status = tlm::chooseProcessingOption(
      screen, run->pick_list, coefficients, "PACSAT", 0x07, &run->selection);
}

// Enters the channel menu directly, so shown()[0] is that menu and not the option screen.
void select(MenuScreen& screen, const core::CoefficientTable& coefficients,
            MenuRun* run) {
  run->status = tlm::selectChannels(screen, run->pick_list, coefficients,
                                    "PACSAT", 0x07, &run->selection);
}

void expectScreenGivenBack(const MenuScreen& screen) {
  EXPECT_EQ(screen.attribute(), 0x07);
  EXPECT_TRUE(screen.cursorVisible());
  for (int r = 1; r <= core::kScreenRows; ++r)
    EXPECT_EQ(screen.rowText(r), "") << r;
  // Empty row texts say nothing about colour, so the last cell is checked for it as well.
  EXPECT_EQ(screen.attributeAt(25, 80), 0x07);
}

TEST(ProcessingOptionsTest, ChoicesLeadToAllChannelsOrTheMenu) {
  // A digit chooses at once, without Enter. With two options, Down twice comes back to the first
  // and Up from the first reaches the second. The "*" after the second option answers the channel
  // menu that follows, where it takes DONE.
  const struct {
    std::string keys;
    bool all;
  } kCases[] = {
      {"1", true},
      {kEnter, true},
      {kRight + kLeft + kEnter, true},  // no other column: both stay
      {kDown + kDown + kEnter, true},
      {"2*", false},
      {kDown + kEnter + "*", false},
      {kEnd + kEnter + "*", false},
      {kUp + kRight + kEnter + "*", false},
  };
  const core::CoefficientTable coefficients = table(tlm_test::threeChannels());
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    MenuScreen screen(c.keys);
    MenuRun run;
    choose(screen, coefficients, &run);
    ASSERT_TRUE(run.status.ok());
    // Three is every channel of the table; zero comes from choosing DONE before any channel.
    EXPECT_EQ(run.selection.selection_count, c.all ? 3 : 0);
    expectScreenGivenBack(screen);

    const Shown& first = screen.shown()[0];
    EXPECT_FALSE(first.cursor_visible);
    EXPECT_EQ(first.rows[1], std::string(30, ' ') + "Processing Options");
    EXPECT_EQ(first.rows[10], std::string(29, ' ') + "1.  All Telemetry Data");
    EXPECT_EQ(first.rows[12],
              std::string(29, ' ') + "2.  Selected Telemetry Data");
    // The bar is as wide as the longest item: "2.  Selected Telemetry Data" has 27 characters, and
    // the shorter first item is highlighted over the same 27 columns.
    EXPECT_EQ(itemAttribute(first, 10, 30, 27), 0x71);
    EXPECT_EQ(itemAttribute(first, 12, 30, 27), 0x17);
    EXPECT_EQ(first.attributeAt(25, 80), 0x17) << "the whole screen in blue";
  }
}

TEST(ProcessingOptionsTest, AllChannelsMarksEveryLine) {
  MenuScreen screen("1");
  MenuRun run;
  choose(screen, table(tlm_test::threeChannels()), &run);
  ASSERT_EQ(run.selection.selection_count, 3);
  // Here the marker stands right before the number, as in "**1", while a pick in the menu keeps
  // the blank between them, as in "** 1".
  const char* kTexts[] = {"**0  Bus Volts        ", "**1  Temp             ",
                          "**2  Power            "};
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(run.selection.selected[k], k);
    EXPECT_EQ(run.pick_list.items[k].text, kTexts[k - 1]);
  }
  EXPECT_EQ(screen.shown().size(), 1u) << "no channel menu";
}

TEST(ChannelMenuTest, PicksAreMarkedAndHighlighted) {
  // "1" picks Temp, which is item 2. Its text now begins with "*", so the "*" key picks it again
  // instead of DONE; End and Enter then finish. That makes two entries, both 2.
  MenuScreen screen("1*" + kEnd + kEnter);
  MenuRun run;
  select(screen, table(tlm_test::threeChannels()), &run);
  ASSERT_TRUE(run.status.ok());
  ASSERT_EQ(run.selection.selection_count, 2);
  EXPECT_EQ(run.selection.selected[1], 2);
  EXPECT_EQ(run.selection.selected[2], 2);
  expectScreenGivenBack(screen);
  // The opening screen, one after each of the two picks, and one after End.
  ASSERT_EQ(screen.shown().size(), 4u);

  const Shown& first = screen.shown()[0];
  EXPECT_EQ(first.rows[1],
            std::string(26, ' ') + "PACSAT Telemetry Parameters");
  EXPECT_EQ(first.rows[3], "     0  Bus Volts");
  EXPECT_EQ(first.rows[4], "     1  Temp");
  EXPECT_EQ(first.rows[5], "     2  Power");
  EXPECT_EQ(first.rows[6], std::string(11, ' ') + "*** DONE ***");
  EXPECT_EQ(itemAttribute(first, 3, 5, 20), 0x71);
  EXPECT_EQ(itemAttribute(first, 4, 5, 20), 0x17);
  // The item's 20 columns run from 5 to 24, so column 25 must already have the ordinary colour.
  EXPECT_EQ(first.attributeAt(3, 25), 0x17);

  // Each pick ends the menu; it comes back with the bar on the pick.
  const Shown& second = screen.shown()[1];
  EXPECT_EQ(second.rows[4], "    ** 1  Temp");
  // Each marker widens the item by two: 20 columns, then 22, then 24.
  EXPECT_EQ(itemAttribute(second, 4, 5, 22), 0x71);
  EXPECT_EQ(itemAttribute(second, 3, 5, 20), 0x17);
  // "*" now finds the picked item before DONE.
  const Shown& third = screen.shown()[2];
  EXPECT_EQ(third.rows[4], "    **** 1  Temp");
  EXPECT_EQ(itemAttribute(third, 4, 5, 24), 0x71);
  EXPECT_EQ(itemAttribute(screen.shown()[3], 6, 5, 19), 0x71);

  // Two markers and the 20 characters of the item make 24. DONE gets a marker as well when it is
  // chosen, though it is not counted in the selection.
  EXPECT_EQ(run.pick_list.items[2].text, "**** 1  Temp" + std::string(12, ' '));
  EXPECT_EQ(run.pick_list.items[4].text, "**       *** DONE ***");
}

TEST(ChannelMenuTest, HowTheSelectionEnds) {
  // `selected` holds item numbers in the order of picking, repeats included. In "aBc*" the last
  // key finds item 1, the first whose text now starts with "*". Of the 17 letters in the fourth
  // case only 16 are recorded, as the menu ends by itself; DONE chosen after 15 picks adds no
  // entry.
  const struct {
    const char* name;
    std::string keys;
    std::vector<int> selected;
  } kCases[] = {
      {"DONE first", "*", {}},
      {"Enter on DONE", kUp + kEnter, {}},
      {"hotkeys in either case", "aBc*", {1, 2, 3, 1}},  // "*" is A now
      {"the 16th channel ends it",
       "ABCDEFGHIJKLMNOPQ",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
      {"DONE as the 16th pick",
       "ABCDEFGHIJKLMNO" + kEnd + kEnter,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {"arrows and Enter",
       kDown + kEnter + kRight + kEnter + kLeft + kEnter + "r",
       {2, 2, 2, 18}},
      {"a channel past row 16 by hotkey",
       "qT" + kHome + kEnter + kEnd + kEnter,
       {17, 20, 1}},
  };
  // 20 channels A..T and DONE: 21 items, no second column, so Right and
  // Left stay; "r" is channel R.
  const core::CoefficientTable coefficients =
      table(tlm_test::letterChannels(20));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // End and Enter are added to every case so that those not yet finished end on DONE.
    MenuScreen screen(c.keys + kEnd + kEnter);
    MenuRun run;
    select(screen, coefficients, &run);
    ASSERT_TRUE(run.status.ok());
    ASSERT_EQ(run.selection.selection_count,
              static_cast<int>(c.selected.size()));
    for (size_t j = 0; j < c.selected.size(); ++j) {
      EXPECT_EQ(run.selection.selected[j + 1], c.selected[j])
          << "entry " << j + 1;
    }
  }
}

TEST(ChannelMenuTest, ThreeColumnsOf22) {
  // 66 channels and DONE: the DONE item stands on row 25.
  MenuScreen screen(kRight + kRight + kRight + kRight + kLeft + kEnd + kEnter);
  MenuRun run;
  select(screen, table(tlm_test::hexChannels(66)), &run);
  ASSERT_TRUE(run.status.ok());
  EXPECT_EQ(run.selection.selection_count, 0);
  const Shown& first = screen.shown()[0];
  // A column holds 22 items on rows 3 to 24, and columns start 25 apart. Item 45 is the first of
  // the third column: row 3, column 55. DONE, item 67, would open a fourth column but stands below
  // the third.
  const struct {
    int item, row, column;
  } kPlaces[] = {{1, 3, 5},   {22, 24, 5},  {23, 3, 30}, {44, 24, 30},
                 {45, 3, 55}, {66, 24, 55}, {67, 25, 55}};
  for (const auto& p : kPlaces) {
    // DONE has its marker by now; the channels were not picked.
    const std::string text =
        p.item == 67 ? tlm::kDoneText : run.pick_list.items[p.item].text;
    EXPECT_EQ(at(first, p.row, p.column, text.size()), text)
        << "item " << p.item;
  }
  EXPECT_EQ(at(first, 3, 5, 10), " 0  Ch 0  ");
  // Channel numbers are hexadecimal and start at 0, so item 66 shows 0x41 = 65.
  EXPECT_EQ(at(first, 24, 55, 10), "41  Ch 41 ");
  // The bar: 1 -> 23 -> 45 -> 67 -> 24 (wrapped, one further) -> 2.
  const int kBar[][2] = {{3, 5}, {3, 30}, {3, 55}, {25, 55}, {4, 30}, {4, 5}};
  // Screen i is the one after i keys, starting with the untouched menu.
  for (size_t i = 0; i < std::size(kBar); ++i) {
    EXPECT_EQ(screen.shown()[i].attributeAt(kBar[i][0], kBar[i][1]), 0x71) << i;
  }
}

TEST(ChannelMenuTest, LongListsGoOnASecondPage) {
  // 80 channels and DONE: items 67 to 81 stand on page 2.
  const std::string keys = kEnd + kUp + kEnter + kHome + kUp + kUp + kRight +
                           kEnter + kDown + kLeft + kEnter + kEnd + kEnter;
  // The keys in turn: End is 81 (DONE), Up 80, picked. Home is 1, Up wraps to 81, Up 80, Right 37,
  // picked. Down is 38, Left 16, picked. End and Enter finish.
  MenuScreen screen(keys);
  MenuRun run;
  select(screen, table(tlm_test::hexChannels(80)), &run);
  ASSERT_TRUE(run.status.ok());
  ASSERT_EQ(run.selection.selection_count, 3);
  // Right from 80 wraps to 37 on page 1; Left from 38 is 16.
  EXPECT_EQ(run.selection.selected[1], 80);
  // Right adds 22, and past the last item the bar lands 65 lower: 80 + 22 - 65 = 37, just as 67 +
  // 22 - 65 = 24 in the three-column test.
  EXPECT_EQ(run.selection.selected[2], 37);
  EXPECT_EQ(run.selection.selected[3], 16);

  const std::vector<Shown>& shown = screen.shown();
  // Page 1 keeps the three columns as they are for short lists.
  EXPECT_EQ(at(shown[0], 24, 55, 10), "41  Ch 41 ");
  // Row 25 carries the page number here; in the 67-item list it held DONE.
  EXPECT_EQ(shown[0].rows[25], "    Page 1 of 2");
  // End: page 2, DONE on row 3 + 14.
  EXPECT_EQ(at(shown[1], 3, 5, 10), "42  Ch 42 ");
  EXPECT_EQ(at(shown[1], 17, 5, 19), "       *** DONE ***");
  EXPECT_EQ(itemAttribute(shown[1], 17, 5, 19), 0x71);
  EXPECT_EQ(shown[1].rows[25], "    Page 2 of 2");
  EXPECT_EQ(shown[1].rows[24], "") << "page 1 is gone";
  // The pick of item 80 comes back on page 2 with its marker.
  EXPECT_EQ(at(shown[3], 16, 5, 12), "**4F  Ch 4F ");
  // Item 80 is the 14th on page 2, so it stands on row 3 + 13 = 16, and its marker makes the bar
  // 22 wide.
  EXPECT_EQ(itemAttribute(shown[3], 16, 5, 22), 0x71);
}

}  // namespace
