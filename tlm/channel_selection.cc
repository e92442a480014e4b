/*
 * Runs the two menus and turns the user's choices into item numbers, which start at 1. Both menus
 * use the same PickList: items are laid out here, pickItem shows them and returns one choice, and
 * the marked texts stay behind in the list. Once a menu screen is up, each way out passes through
 * endMenuScreen, whether a choice was made or input ended.
 */
#include "tlm/channel_selection.h"

#include <string>

#include "core/calib/coefficients.h"
#include "core/console/console.h"

namespace tlm {
namespace {

constexpr uint8_t kMenuForeground = 7;  // light grey
constexpr uint8_t kMenuBackground = 1;  // blue
constexpr int kItemsPerPage = 3 * kMenuColumnRows;
// The design's three columns reach row 25 with this item.
constexpr int kLastUnpagedItem = kItemsPerPage + 1;

// The colours go into the list as well as the console, because pickItem and showItem take theirs
// from the list. pickItem does not clear the screen for a menu of one page, so it must be cleared
// here.
void startMenuScreen(core::Console& console, PickList& pick_list) {
  pick_list.menu_foreground = kMenuForeground;
  pick_list.menu_background = kMenuBackground;
  console.setAttribute(pick_list.normalAttribute());
  console.clearScreen();
}

// The screen goes back to the attribute the program started with, also
// when input ended in a menu, so that the last line is not left in blue.
core::Status endMenuScreen(core::Console& console, uint8_t start_attribute,
                           core::Status status) {
  console.setAttribute(start_attribute);
  console.clearScreen();
  return status;
}

std::string cutToMenuText(std::string text) {
  if (text.size() > kMenuTextLength) text.resize(kMenuTextLength);
  return text;
}

std::string labelOf(const core::CoefficientTable& coefficients, int line) {
  return coefficients.lines[line].substr(0, core::kLabelLength);
}

}  // namespace

// The marker goes in front before tidying and the cut comes last, so the marker counts towards
// kMenuTextLength.
std::string allChannelsItemText(const core::CoefficientTable& coefficients,
                                int line) {
  return cutToMenuText(
      core::tidyLabel(kPickMarker + labelOf(coefficients, line)));
}

// Each column starts on row 3: items 1, 23 and 45 give 1 + 2, 23 - 20 and 45 - 42. In a list of
// 67, item 67 stays on page 0, row 25. In a list of 70 it goes to page 1 with j = 66 % 66 + 1 = 1,
// so column 5, row 3.
MenuItem channelItemPosition(int i, int count) {
  MenuItem item;
  int j = i;
  if (count > kLastUnpagedItem) {
    item.page = static_cast<int16_t>((i - 1) / kItemsPerPage);
    j = (i - 1) % kItemsPerPage + 1;
  }
  if (j <= kMenuColumnRows) {
    item.column = 5;
    item.row = static_cast<int16_t>(j + 2);
  } else if (j <= 2 * kMenuColumnRows) {
    item.column = 30;
    item.row = static_cast<int16_t>(j - 20);
  } else {
    item.column = 55;
    item.row = static_cast<int16_t>(j - 42);
  }
  return item;
}

core::Status chooseProcessingOption(core::Console& console, PickList& pick_list,
                                    const core::CoefficientTable& coefficients,
                                    std::string_view satellite_name,
                                    uint8_t start_attribute,
                                    ChannelSelection* selection) {
  startMenuScreen(console, pick_list);
  MenuItems& items = pick_list.items;
  // Both texts are 27 characters long, which gives the highlight one width; the leading 1 and 2
  // serve as hotkeys.
  items[1] = MenuItem{10, 30, "1.  All Telemetry Data     ", 0};
  items[2] = MenuItem{12, 30, "2.  Selected Telemetry Data", 0};
  int chosen = 0;
  core::Status status =
      pickItem(console, pick_list, 1, 2, "Processing Options", &chosen);
  if (!status.ok()) return endMenuScreen(console, start_attribute, status);
  if (chosen != 1) {
    return selectChannels(console, pick_list, coefficients, satellite_name,
                          start_attribute, selection);
  }
  const int lines = static_cast<int>(coefficients.lineCount());
  selection->selection_count = static_cast<int16_t>(lines);
  // Replaces the option texts still standing in items 1 and 2, as far as there are lines.
  for (int k = 1; k <= lines; ++k) {
    selection->selected[k] = static_cast<int16_t>(k);
    items[k].text = allChannelsItemText(coefficients, k - 1);
  }
  return endMenuScreen(console, start_attribute, core::Status::Ok());
}

core::Status selectChannels(core::Console& console, PickList& pick_list,
                            const core::CoefficientTable& coefficients,
                            std::string_view satellite_name,
                            uint8_t start_attribute,
                            ChannelSelection* selection) {
  // One more than the lines, for DONE; an empty table still gives a menu with that one item.
  const int count = static_cast<int>(coefficients.lineCount()) + 1;
  startMenuScreen(console, pick_list);
  MenuItems& items = pick_list.items;
  for (int i = 1; i <= count; ++i) {
    MenuItem item = channelItemPosition(i, count);
    item.text =
        i == count
            ? std::string(kDoneText)
            : cutToMenuText(core::tidyLabel(labelOf(coefficients, i - 1)));
    items[i] = std::move(item);
  }

  const std::string title =
      std::string(satellite_name) + " Telemetry Parameters";
  // During the loop this is the slot the next pick goes into, and only at the end the number of
  // channels. It is a count only when the status is Ok.
  int16_t& picked = selection->selection_count;
  picked = 1;
  int current = 1;
  do {
    core::Status status =
        pickItem(console, pick_list, current, count, title, &current);
    if (!status.ok()) return endMenuScreen(console, start_attribute, status);
    // A marked item begins with *, so its old hotkey now finds the next item with that letter, if
    // there is one. A channel may be picked again: it takes another slot and gets another marker.
    items[current].text = cutToMenuText(kPickMarker + items[current].text);
    selection->selected[picked] = static_cast<int16_t>(current);
    if (picked == kMaxPickedChannels) {
      // Ends the loop after the sixteenth pick without waiting for DONE.
      current = count;
      if (items[selection->selected[kMaxPickedChannels]].text ==
          std::string(kPickMarker) + kDoneText) {
        picked = kMaxPickedChannels - 1;
      }
    } else if (current < count) {
      ++picked;
    } else {
      // DONE took a slot of its own, which is given back: picks 5, 9 and DONE bring picked to 3,
      // then 2. DONE as the first pick leaves 0.
      --picked;
    }
  } while (current != count);
  return endMenuScreen(console, start_attribute, core::Status::Ok());
}

}  // namespace tlm
