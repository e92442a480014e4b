/*
 * Checks the item menu at two levels. The key rules are tested as plain functions of item number,
 * item count and key, with no screen involved. pickItem is then run against MenuScreen, which gets
 * its keys up front and stores the whole screen before each key read, so entry n of shown(),
 * counted from 0, is the state after n keys. What the menu leaves behind after it returns is read
 * from the screen itself.
 */
#include "tlm/pick_list.h"

#include <gtest/gtest.h>

#include <string>

#include "core/console/console.h"
#include "tests/tlm/menu_screen.h"

namespace {

using tlm_test::MenuScreen;

// Items run down columns of 22. Right adds 22; if that passes the last item it goes back two
// columns, or one if two would leave the list, and one item further: of 60, 45 + 22 is too far, so
// 45 - 44 + 1 = 2. Left is the reverse: 2 + 44 - 1 = 45 of 60, but with 40 items only 2 + 22 - 1 =
// 23 exists.
TEST(PickListKeysTest, ExtendedKeysMoveTheBar) {
  const struct {
    int count, current;
    uint8_t scan;
    int expected;
  } kCases[] = {
      {60, 45, core::kScanRight, 2},  // into the first column, one further
      {40, 30, core::kScanRight, 9},
      {60, 2, core::kScanLeft, 45},  // into the last column, one back
      {60, 1, core::kScanRight, 23},
      {60, 23, core::kScanLeft, 1},
      {60, 60, core::kScanRight, 17},
      {40, 2, core::kScanLeft, 23},  // no third column there: the second
      {67, 45, core::kScanRight, 67},
      {67, 67, core::kScanRight, 24},
      {40, 20, core::kScanRight, 20},  // the rule gives no item: stay
      {2, 1, core::kScanRight, 1},
      {2, 2, core::kScanRight, 2},
      {2, 1, core::kScanLeft, 1},
      {2, 2, core::kScanLeft, 2},
      {5, 5, core::kScanDown, 1},
      {5, 2, core::kScanDown, 3},
      {5, 1, core::kScanUp, 5},
      {5, 3, core::kScanUp, 2},
      {5, 3, core::kScanHome, 1},
      {5, 3, core::kScanPgUp, 1},
      {5, 3, core::kScanEnd, 5},
      {5, 3, core::kScanPgDn, 5},
      {5, 3, 0x3B, 3},  // F1
      {5, 3, 0, 3},     // an unknown terminal sequence
  };
  for (const auto& c : kCases) {
    // The current item is passed before the count, the reverse of the case fields; both are int,
    // so a swap would still compile.
    EXPECT_EQ(tlm::movedItem(c.current, c.count, c.scan), c.expected)
        << "count " << c.count << " from " << c.current << " scan 0x"
        << std::hex << int(c.scan);
  }
}

TEST(PickListKeysTest, HotkeysAreFirstNonBlankCharacters) {
  tlm::MenuItems items;
  const char* texts[] = {
      "   ",    " box",   " Bat", " Bus", "       *** DONE ***",
      "** Bit", "7 seven"};
  // Menu items count from 1, the C array from 0.
  for (int i = 1; i <= 7; ++i) items[i].text = texts[i - 1];
  const struct {
    uint8_t key;
    int expected;
  } kCases[] = {
      {'b', 3},  // upper-cased; the lower-case hotkey of item 2 never matches
      {'B', 3},  // the first of two
      {'*', 5}, {'7', 7}, {' ', 0},  // a blank item has no hotkey
      {'x', 0},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(tlm::hotkeyItem(items, 7, c.key), c.expected) << c.key;
  }
  EXPECT_EQ(tlm::hotkeyItem(items, 4, '*'), 0) << "only items 1..count count";
}

class PickItemTest : public ::testing::Test {
 protected:
  // Foreground 7 on background 1 is attribute 0x17, background in the high digit; the highlight
  // swaps them to 0x71. Each item gives its row, column and text, so Alpha and Gamma share row 3.
  void SetUp() override {
    pick_list_.menu_foreground = 7;
    pick_list_.menu_background = 1;
    pick_list_.items[1] = {3, 5, " Alpha", 0};
    pick_list_.items[2] = {4, 5, " Beta", 0};
    pick_list_.items[3] = {3, 30, " Gamma", 0};
  }
  tlm::PickList pick_list_;
};

TEST_F(PickItemTest, DrawsTheMenuAndMovesTheHighlight) {
  // Five reads: x, two Downs, Esc and Enter. A Down is two bytes but one key, hence five entries
  // in shown().
  MenuScreen screen("x" + tlm_test::kDown + tlm_test::kDown + "\x1b" +
                    tlm_test::kEnter);
  screen.setAttribute(0x17);
  screen.clearScreen();
  int chosen = 0;
  ASSERT_TRUE(
      tlm::pickItem(screen, pick_list_, 2, 3, "Pick One", &chosen).ok());
  EXPECT_EQ(chosen, 1);  // down from 3 wraps to 1; Esc does nothing
  EXPECT_EQ(screen.bellCount(), 1);
  EXPECT_TRUE(screen.cursorVisible());
  ASSERT_EQ(screen.shown().size(), 5u);

  const tlm_test::Shown& first = screen.shown()[0];
  EXPECT_FALSE(first.cursor_visible);
  // The title starts at column (80 - 8) / 2 = 36, so 35 blanks stand before it.
  EXPECT_EQ(first.rows[1], std::string(35, ' ') + "Pick One");
  EXPECT_EQ(first.rows[3], "     Alpha" + std::string(19, ' ') + " Gamma");
  EXPECT_EQ(first.rows[4], "     Beta");
  // The bar covers just the item's text: " Beta" has five characters, columns 5 to 9, and column
  // 10 keeps the menu colour.
  EXPECT_EQ(first.attributeAt(4, 5), 0x71);
  EXPECT_EQ(first.attributeAt(4, 9), 0x71);
  EXPECT_EQ(first.attributeAt(4, 10), 0x17);
  EXPECT_EQ(first.attributeAt(3, 5), 0x17);
  EXPECT_EQ(first.attributeAt(1, 36), 0x17);

  const tlm_test::Shown& after_down = screen.shown()[2];
  EXPECT_EQ(after_down.attributeAt(4, 5), 0x17);
  EXPECT_EQ(after_down.attributeAt(3, 30), 0x71);
  const tlm_test::Shown& wrapped = screen.shown()[3];
  EXPECT_EQ(wrapped.attributeAt(3, 30), 0x17);
  EXPECT_EQ(wrapped.attributeAt(3, 5), 0x71);
  for (const tlm_test::Shown& s : screen.shown())
    EXPECT_FALSE(s.cursor_visible);
  EXPECT_EQ(screen.attribute(), 0x17);
}

TEST_F(PickItemTest, AHotkeyEndsTheMenuAtOnce) {
  MenuScreen screen("g" + tlm_test::kEnter);
  int chosen = 0;
  ASSERT_TRUE(tlm::pickItem(screen, pick_list_, 1, 3, "T", &chosen).ok());
  EXPECT_EQ(chosen, 3);
  EXPECT_EQ(screen.shown().size(), 1u) << "the Enter is left unread";
  // No read follows the hotkey, so no entry of shown() holds the moved bar; the final screen has
  // to be checked instead.
  EXPECT_EQ(screen.attributeAt(3, 30), 0x71);
  EXPECT_EQ(screen.attributeAt(3, 5), 0x17);
}

TEST_F(PickItemTest, MonochromeUsesItsOwnAttributes) {
  MenuScreen screen(tlm_test::kDown + tlm_test::kEnter, /*monochrome=*/true);
  screen.setAttribute(0x07);
  int chosen = 0;
  ASSERT_TRUE(tlm::pickItem(screen, pick_list_, 1, 3, "T", &chosen).ok());
  EXPECT_EQ(chosen, 2);
  EXPECT_EQ(screen.shown()[0].attributeAt(3, 5), 0x70);
  EXPECT_EQ(screen.attributeAt(4, 5), 0x70);
  EXPECT_EQ(screen.attributeAt(3, 5), 0x07);
  EXPECT_EQ(screen.attribute(), 0x07);
}

TEST_F(PickItemTest, EndOfInputGivesTheCursorBack) {
  MenuScreen screen(tlm_test::kDown);
  // No item has the number -5, so finding it afterwards proves that a failed pick leaves the
  // output alone.
  int chosen = -5;
  core::Status status = tlm::pickItem(screen, pick_list_, 1, 3, "T", &chosen);
  EXPECT_EQ(status.exitCode(), 1);
  EXPECT_EQ(chosen, -5);
  EXPECT_TRUE(screen.cursorVisible());
}

}  // namespace
