/*
 * Plays a byte stream into a grid of cells as a terminal would. feed() is a state machine over
 * single bytes: printable characters go to putChar(), while the bytes after ESC [ gather in
 * sequence_ until a final byte hands them to runSequence(). The cursor is 1-based and kept inside
 * the grid, so cells are indexed with one subtracted. Writing and erasing both stamp the colours
 * in force at that moment, which selectGraphics() keeps as ANSI numbers and currentAttribute()
 * turns into a DOS attribute byte.
 */
#include "tests/support/vt_screen.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace test_support {
namespace {

// DOS and ANSI colour orders differ by swapping 1/4 and 3/6; the map is
// its own inverse.
constexpr int kDosAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

VtScreen::VtScreen() = default;

void VtScreen::feed(std::string_view bytes) {
  for (char c : bytes) {
    unsigned char u = static_cast<unsigned char>(c);
    // The state outlives the call, so a sequence cut between two feeds goes on where it stopped.
    switch (state_) {
      case State::kEscape:
        if (c == '[') {
          state_ = State::kControlSequence;
          sequence_.clear();
        } else {
          // An escape not followed by [ is dropped together with that one byte.
          state_ = State::kText;
        }
        continue;
      case State::kControlSequence:
        // 0x40 to 0x7E ends a sequence; the bytes from 0x20 up to there are its parameters and are
        // only collected.
        if (u >= 0x40 && u <= 0x7E) {
          state_ = State::kText;
          runSequence(c);
        } else if (u >= 0x20 && u < 0x40) {
          sequence_ += c;
        } else {
          state_ = State::kText;  // malformed: drop it
        }
        continue;
      case State::kText:
        break;
    }
    switch (c) {
      case '\x1b':
        state_ = State::kEscape;
        break;
      case '\r':
        column_ = 1;
        wrap_pending_ = false;
        break;
      case '\n':
      case '\v':
      case '\f':
        lineFeed();
        break;
      case '\b':
        if (column_ > 1) --column_;
        wrap_pending_ = false;
        break;
      case '\t':
        // Tab stops are at columns 9, 17, 25 and so on: column 8 gives 7 / 8 * 8 + 9 = 9, column 9
        // gives 17, and column 73 would give 81 and is held at 80.
        column_ = std::min(kColumns, (column_ - 1) / 8 * 8 + 9);
        break;
      case '\a':
        ++bells_;
        break;
      default:
        if (u >= 0x20 && u != 0x7F) putChar(c);
    }
  }
}

void VtScreen::putChar(char c) {
  // The wrap put off by a character in column 80 happens now. Text of exactly 80 characters
  // followed by CR LF therefore takes one row, not two.
  if (wrap_pending_) {
    column_ = 1;
    lineFeed();
  }
  cells_[row_ - 1][column_ - 1] = Cell{c, currentAttribute()};
  if (column_ == kColumns) {
    wrap_pending_ = true;
  } else {
    ++column_;
  }
}

// Moves down without touching the column. On the last row the text scrolls up instead, and the
// freed row is blanked in the current colours.
void VtScreen::lineFeed() {
  wrap_pending_ = false;
  if (row_ < kRows) {
    ++row_;
    return;
  }
  for (int r = 1; r < kRows; ++r) {
    std::copy(cells_[r], cells_[r] + kColumns, cells_[r - 1]);
  }
  erase(kRows, 1, kColumns);
}

// Finds the parameter by skipping `index` semicolons. For "5;10", index 1 gives 10; for "5" or
// "5;" it gives the fallback, since a missing and an empty parameter count alike.
int VtScreen::parameter(size_t index, int fallback) const {
  std::string_view rest = sequence_;
  if (!rest.empty() && rest.front() == '?') rest.remove_prefix(1);
  for (size_t i = 0; i < index; ++i) {
    size_t semicolon = rest.find(';');
    if (semicolon == std::string_view::npos) return fallback;
    rest.remove_prefix(semicolon + 1);
  }
  rest = rest.substr(0, rest.find(';'));
  if (rest.empty()) return fallback;
  return std::atoi(std::string(rest).c_str());
}

// Blanks take the current attribute, so clearing the screen after choosing a blue background
// paints it blue. Both columns are included.
void VtScreen::erase(int row, int from_column, int to_column) {
  for (int c = from_column; c <= to_column; ++c) {
    cells_[row - 1][c - 1] = Cell{' ', currentAttribute()};
  }
}

void VtScreen::runSequence(char final_byte) {
  bool private_mode = !sequence_.empty() && sequence_.front() == '?';
  // Sequences with ? end here whatever their final byte, so ESC [ ? 2 J erases nothing.
  if (private_mode) {
    if ((final_byte == 'h' || final_byte == 'l') && parameter(0, 0) == 25) {
      cursor_visible_ = final_byte == 'h';
    }
    return;
  }
  // A count of 0 moves by one, like a missing count.
  int n = std::max(1, parameter(0, 1));
  switch (final_byte) {
    case 'H':
    case 'f':
      row_ = std::clamp(parameter(0, 1), 1, kRows);
      column_ = std::clamp(parameter(1, 1), 1, kColumns);
      wrap_pending_ = false;
      break;
    case 'A':
      row_ = std::max(1, row_ - n);
      wrap_pending_ = false;
      break;
    case 'B':
      row_ = std::min(kRows, row_ + n);
      wrap_pending_ = false;
      break;
    case 'C':
      column_ = std::min(kColumns, column_ + n);
      wrap_pending_ = false;
      break;
    case 'D':
      column_ = std::max(1, column_ - n);
      wrap_pending_ = false;
      break;
    case 'J': {
      int mode = parameter(0, 0);
      for (int r = 1; r <= kRows; ++r) {
        // Only rows wholly before or after the cursor are cleared here; the cursor's own row is
        // cleared in part below, the cursor's cell included.
        bool whole =
            mode == 2 || (mode == 0 && r > row_) || (mode == 1 && r < row_);
        if (whole) erase(r, 1, kColumns);
      }
      if (mode == 0) erase(row_, column_, kColumns);
      if (mode == 1) erase(row_, 1, column_);
      break;
    }
    case 'K': {
      int mode = parameter(0, 0);
      if (mode == 0) erase(row_, column_, kColumns);
      if (mode == 1) erase(row_, 1, column_);
      if (mode == 2) erase(row_, 1, kColumns);
      break;
    }
    case 'm':
      selectGraphics();
      break;
  }
}

void VtScreen::selectGraphics() {
  std::vector<int> codes;  // an empty parameter is 0
  for (size_t start = 0;;) {
    size_t end = sequence_.find(';', start);
    // For the last part `end` is npos and substr() takes all that is left. An empty sequence thus
    // yields one code 0, so ESC [ m resets everything.
    std::string part = sequence_.substr(start, end - start);
    codes.push_back(part.empty() ? 0 : std::atoi(part.c_str()));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  for (int code : codes) {
    if (code == 0) {
      foreground_ = background_ = -1;
      bold_ = bright_ = blink_ = reverse_ = false;
    } else if (code == 1) {
      bold_ = true;
    } else if (code == 22) {
      bold_ = false;
    } else if (code == 7) {
      reverse_ = true;
    } else if (code == 27) {
      reverse_ = false;
    } else if (code == 5) {
      blink_ = true;
    } else if (code == 25) {
      blink_ = false;
    } else if ((code >= 30 && code <= 37) || code == 39) {
      foreground_ = code == 39 ? -1 : code - 30;
      // An ordinary foreground ends the brightness of a 90..97 one but leaves bold_ alone, so ESC
      // [ 1 ; 31 m stays bright.
      bright_ = false;
    } else if (code >= 90 && code <= 97) {
      foreground_ = code - 90;
      bright_ = true;
    } else if ((code >= 40 && code <= 47) || code == 49) {
      background_ = code == 49 ? -1 : code - 40;
    }
  }
}

// Blink is bit 7, the background sits above the foreground, and intensity is bit 3 of the
// foreground. White on blue (37;44) gives 7 and 1, so 0x17. The swap for reverse comes after the
// intensity bit is added, and turns 0x17 into 0x71.
uint8_t VtScreen::currentAttribute() const {
  int foreground = foreground_ < 0 ? 7 : kDosAnsiColour[foreground_];
  int background = background_ < 0 ? 0 : kDosAnsiColour[background_];
  if (bold_ || bright_) foreground |= 8;
  if (reverse_) std::swap(foreground, background);
  return static_cast<uint8_t>((blink_ ? 0x80 : 0) | background << 4 |
                              foreground);
}

std::string VtScreen::rowText(int row) const {
  std::string text;
  if (row < 1 || row > kRows) return text;
  for (const Cell& cell : cells_[row - 1]) text += cell.ch;
  // In a blank row find_last_not_of() returns npos, and npos + 1 wraps to 0, so the whole text is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

uint8_t VtScreen::attributeAt(int row, int column) const {
  // Returns 0 outside the grid, which is also the attribute of black on black.
  if (row < 1 || row > kRows || column < 1 || column > kColumns) return 0;
  return cells_[row - 1][column - 1].attribute;
}

std::string VtScreen::screenText() const {
  std::string text;
  for (int r = 1; r <= kRows; ++r) text += rowText(r) + "\n";
  return text;
}

}  // namespace test_support
