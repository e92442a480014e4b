/*
 * Shows a list of items on the console and lets the user choose one by arrow keys and Enter or by
 * hotkey. pickItem draws the page and reads keys; movedItem and hotkeyItem work out the new item
 * from the key, and showItem redraws the item left and the item reached. Items are numbered from 1
 * to count, and the current item passed in must lie in that range.
 */
#include "tlm/pick_list.h"

#include <algorithm>

#include "core/console/console.h"
#include "core/console/key_decoder.h"

namespace tlm {
namespace {

constexpr uint8_t kMonochromeNormal = 0x07;
constexpr uint8_t kMonochromeHighlight = 0x70;
// Blank texts stand in the hotkey list with a key no typed character is.
constexpr char kNoHotkey = '\0';

// The first character that is not a blank, so leading blanks in a text do not matter and the space
// bar matches no item.
char hotkeyOf(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? kNoHotkey : text[first];
}

uint8_t upperCase(uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}

}  // namespace

void setCursorVisible(core::Console& console, bool show) {
  console.setCursorVisible(show);
}

// Leaves the normal attribute set, so whatever is written next is not highlighted.
void showItem(core::Console& console, const PickList& pick_list, bool highlight,
              const MenuItem& item) {
  const bool mono = console.monochrome();
  const uint8_t normal = mono ? kMonochromeNormal : pick_list.normalAttribute();
  console.moveTo(item.row, item.column);
  if (highlight) {
    console.setAttribute(mono ? kMonochromeHighlight
                              : pick_list.highlightAttribute());
    console.write(item.text);
  } else {
    console.setAttribute(normal);
    console.write(item.text);
  }
  console.setAttribute(normal);
}

// Right and left move by a whole column; past the end of the list they wrap to the neighbouring
// row.
int movedItem(int chosen, int count, uint8_t scan_code) {
  int target = chosen;
  switch (scan_code) {
    case core::kScanDown:
      target = chosen + 1 > count ? 1 : chosen + 1;
      break;
    case core::kScanUp:
      target = chosen - 1 < 1 ? count : chosen - 1;
      break;
    case core::kScanRight:
      target = chosen + kMenuColumnRows;
      if (target > count) {
        // One row down, two columns back: with 67 items, 50 goes to 50 - 43 = 7. If the third
        // column is missing, one column back is enough: with 40 items, 30 gives -13, then 9.
        target = chosen - (2 * kMenuColumnRows - 1);
        if (target < 1) target += kMenuColumnRows;
      }
      break;
    case core::kScanLeft:
      target = chosen - kMenuColumnRows;
      if (target < 1) {
        // The mirror image, one row up: 5 goes to 48, or with 40 items to 26.
        target = chosen + (2 * kMenuColumnRows - 1);
        if (target > count) target -= kMenuColumnRows;
      }
      break;
    case core::kScanHome:
    case core::kScanPgUp:
      target = 1;
      break;
    case core::kScanEnd:
    case core::kScanPgDn:
      target = count;
      break;
    default:
      break;
  }
  // In short lists the wrap can still miss: with 2 items, right from 1 gives -42, then -20, and
  // the choice stays at 1.
  return target >= 1 && target <= count ? target : chosen;
}

// Only the typed key is turned into a capital, not the item text. The first match wins; 0 means
// none, as no item has that number.
int hotkeyItem(const MenuItems& items, int count, uint8_t key) {
  const char wanted = static_cast<char>(upperCase(key));
  for (int i = 1; i <= count; ++i) {
    char hotkey = hotkeyOf(items[i].text);
    if (hotkey != kNoHotkey && hotkey == wanted) return i;
  }
  return 0;
}

core::Status pickItem(core::Console& console, PickList& pick_list, int current,
                      int count, std::string_view title, int* chosen_item) {
  const MenuItems& items = pick_list.items;
  setCursorVisible(console, false);
  if (!console.monochrome()) console.setAttribute(pick_list.normalAttribute());

  int pages = 1;
  for (int i = 1; i <= count; ++i) pages = std::max(pages, items[i].page + 1);
  // Matches no page until drawPage has run.
  int shown_page = -1;
  auto drawPage = [&](int page) {
    // One page: the caller has cleared the screen, and a redraw over the
    // old texts is what the menus rely on to show their markers.
    if (pages > 1) console.clearScreen();
    // Centres on column 40: a title of 18 characters starts in column 31. From 80 characters on,
    // it starts in column 1.
    const int title_column = 40 - static_cast<int>(title.size() / 2);
    console.moveTo(1, std::max(1, title_column));
    console.write(title);
    for (int i = 1; i <= count; ++i) {
      if (items[i].page != page) continue;
      console.moveTo(items[i].row, items[i].column);
      console.write(items[i].text);
    }
    if (pages > 1) {
      console.moveTo(core::kScreenRows, 5);
      console.write("Page " + std::to_string(page + 1) + " of " +
                    std::to_string(pages));
    }
    shown_page = page;
  };

  drawPage(items[current].page);
  showItem(console, pick_list, true, items[current]);
  int previous = current;
  int chosen = current;
  for (;;) {
    core::Key key;
    if (!console.readKey(&key)) {
      // The cursor comes back on this way out too, and *chosen_item stays as it was.
      setCursorVisible(console, true);
      return core::readEnded(console);
    }
    bool hotkey_hit = false;
    if (key.extended) {
      previous = chosen;
      chosen = movedItem(chosen, count, key.code);
    } else if (key.code >= 0x20 && key.code <= 0x7F) {
      if (int hit = hotkeyItem(items, count, key.code); hit != 0) {
        previous = chosen;
        chosen = hit;
        hotkey_hit = true;
      } else {
        console.bell();
      }
    }
    // A new page is drawn whole without highlight, so the previous item needs no redraw; its
    // position may now belong to another item.
    if (items[chosen].page != shown_page) {
      drawPage(items[chosen].page);
    } else if (items[previous].page == shown_page) {
      // Must come before the highlight: after a key that moves nothing, previous and chosen can be
      // the same item.
      showItem(console, pick_list, false, items[previous]);
    }
    showItem(console, pick_list, true, items[chosen]);
    // A hotkey chooses at once, without Enter. The code of an extended key is a scan code, so it
    // must not be compared with kEnter.
    if (hotkey_hit || (!key.extended && key.code == core::kEnter)) break;
  }
  setCursorVisible(console, true);
  *chosen_item = chosen;
  return core::Status::Ok();
}

}  // namespace tlm
