// The pick list of VALTAB's menus: a table of items with screen positions,
// a routine that draws them and moves a highlight bar over them with the
// cursor keys or jumps to an item by its hotkey, and the hardware cursor
// switch. It knows nothing of channels; the menus fill the items.
//
// An item's hotkey is the first non-blank character of its text; a typed
// character is taken in upper case, so a lower-case hotkey never matches.
// Right and Left move by one column of a 22-row layout and wrap into the
// first (last) column one item further (back); where that rule gives no
// item, the bar stays where it is.
//
// Items may be spread over pages (MenuItem::page): only the page of the
// highlighted item is shown, and the screen is redrawn when the bar moves
// onto another page. With one page nothing is cleared, as the callers
// clear the screen themselves.
#ifndef TLM_PICK_LIST_H_
#define TLM_PICK_LIST_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/files/status.h"

namespace core {
class Console;
}  // namespace core

namespace tlm {

inline constexpr size_t kMenuTextLength = 60;
// The largest menu: a coefficient file of 101 lines and the DONE item.
inline constexpr int kMenuCapacity = 102;
// Right and Left move by one column of this many rows.
inline constexpr int kMenuColumnRows = 22;

struct MenuItem {
  int16_t row = 1;     // 1 = top
  int16_t column = 1;  // 1 = left
  std::string text;    // at most kMenuTextLength characters
  int16_t page = 0;
};

// Items 1 to kMenuCapacity; a menu of n items uses 1 to n.
class MenuItems {
 public:
  MenuItem& operator[](int number) { return items_[number]; }
  const MenuItem& operator[](int number) const { return items_[number]; }

 private:
  std::array<MenuItem, kMenuCapacity + 1> items_{};  // slot 0 unused
};

// The module's state for the whole run. The normal attribute is
// background * 16 + foreground; the highlight swaps the two.
struct PickList {
  MenuItems items;
  uint8_t menu_foreground = 7;
  uint8_t menu_background = 0;

  uint8_t normalAttribute() const {
    return static_cast<uint8_t>(menu_background * 16 + menu_foreground);
  }
  uint8_t highlightAttribute() const {
    return static_cast<uint8_t>(menu_foreground * 16 + menu_background);
  }
};

// Shows or hides the hardware cursor.
void setCursorVisible(core::Console& console, bool show);

// Writes the item's text at its position; highlighted, the attribute is
// the normal one again afterwards. A monochrome display takes 0x70 and 0x07.
void showItem(core::Console& console, const PickList& pick_list, bool highlight,
              const MenuItem& item);

// Shows items 1..count with `current` highlighted and the title centred on
// row 1, and lets the user choose. Enter takes the highlighted item; a
// hotkey takes the first item that has it. The cursor is hidden meanwhile.
// End of input: InputEnded (after a quit, the own stop), *chosen untouched.
core::Status pickItem(core::Console& console, PickList& pick_list, int current,
                      int count, std::string_view title, int* chosen);

// The key rules alone: the item an extended key (scan code) moves to from
// `chosen` in a list of `count`.
int movedItem(int chosen, int count, uint8_t scan_code);

// The first item of 1..count whose hotkey is `key` (after upper-casing),
// or 0.
int hotkeyItem(const MenuItems& items, int count, uint8_t key);

}  // namespace tlm

#endif  // TLM_PICK_LIST_H_
