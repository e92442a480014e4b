/*
 * Models a text screen in memory: writes change cells and move a cursor that is kept inside the
 * grid between calls, so the cell accesses at the cursor need no range check of their own.
 */
#include "core/console/screen_picture.h"

#include <algorithm>

namespace core {

void ScreenPicture::clear(uint8_t attribute) {
  for (auto& row : cells_) {
    for (Cell& cell : row) cell = Cell{' ', attribute};
  }
  row_ = 1;
  column_ = 1;
}

void ScreenPicture::moveTo(int row, int column) {
  row_ = std::clamp(row, 1, kRows);
  column_ = std::clamp(column, 1, kColumns);
}

void ScreenPicture::clearToEndOfLine(uint8_t attribute) {
  for (int c = column_; c <= kColumns; ++c) {
    cells_[row_ - 1][c - 1] = Cell{' ', attribute};
  }
}

bool ScreenPicture::put(char c, uint8_t attribute) {
  cells_[row_ - 1][column_ - 1] = Cell{c, attribute};
  if (++column_ <= kColumns) return false;
  newLine(attribute);
  return true;
}

void ScreenPicture::newLine(uint8_t attribute) {
  column_ = 1;
  if (row_ < kRows) {
    ++row_;
    return;
  }
  // Goes from the top down, so that a row is copied up before the one below overwrites it.
  for (int r = 1; r < kRows; ++r) {
    std::copy(cells_[r], cells_[r] + kColumns, cells_[r - 1]);
  }
  for (Cell& cell : cells_[kRows - 1]) cell = Cell{' ', attribute};
}

std::string ScreenPicture::rowText(int row) const {
  std::string text;
  if (row < 1 || row > kRows) return text;
  for (const Cell& cell : cells_[row - 1]) text += cell.ch;
  // In a blank row nothing is found; npos + 1 wraps to 0 and the whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace core
