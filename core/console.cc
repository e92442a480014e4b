/*
 * Emulates a text screen in memory, with input taken from prepared lines and keys. Characters go
 * both into a grid of cells, at a cursor counted from 1, and into a running transcript. Rows that
 * scroll off the grid thus remain in the transcript.
 */
#include "core/console.h"

#include <algorithm>
#include <utility>

#include "core/key_decoder.h"

namespace core {

MemoryScreen::MemoryScreen(std::vector<std::string> lines, std::string keys)
    : lines_(std::move(lines)), keys_(std::move(keys)) {}

void MemoryScreen::clearScreen() {
  for (auto& row : cells_) {
    for (Cell& cell : row) cell = Cell{' ', attribute_};
  }
  row_ = 1;
  column_ = 1;
  transcript_ += '\f';
}

// The transcript records the clamped position, not the requested one.
void MemoryScreen::moveTo(int row, int column) {
  row_ = std::clamp(row, 1, kScreenRows);
  column_ = std::clamp(column, 1, kScreenColumns);
  transcript_ += "@" + std::to_string(row_) + "," + std::to_string(column_);
}

// Leaves the cursor where it is and adds nothing to the transcript.
void MemoryScreen::clearToEndOfLine() {
  for (int c = column_; c <= kScreenColumns; ++c) {
    cells_[row_ - 1][c - 1] = Cell{' ', attribute_};
  }
}

void MemoryScreen::endLine() {
  transcript_ += '\n';
  newLine();
}

void MemoryScreen::bell() {
  ++bells_;
  transcript_ += '\a';
}

bool MemoryScreen::readLine(std::string* line) {
  if (next_line_ >= lines_.size()) return false;
  *line = lines_[next_line_++];
  // The line is echoed as if typed, so it shows in the grid and the transcript.
  write(*line);
  endLine();
  return true;
}

bool MemoryScreen::readKey(Key* key) {
  // The input is rebuilt from the unread keys on each call, so the position and key_after_cr_ must
  // outlive it. With 5 keys and 3 left over, next_key_ becomes 2.
  StringKeyInput input(std::string_view(keys_).substr(next_key_));
  bool got = decodeKey(input, &key_after_cr_, key);
  next_key_ = keys_.size() - input.rest().size();
  return got;
}

std::string MemoryScreen::rowText(int row) const {
  std::string text;
  if (row < 1 || row > kScreenRows) return text;
  for (const Cell& cell : cells_[row - 1]) text += cell.ch;
  // In a blank row the search gives npos, and npos + 1 is 0, so the whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

uint8_t MemoryScreen::attributeAt(int row, int column) const {
  if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns) {
    return 0;
  }
  return cells_[row - 1][column - 1].attribute;
}

void MemoryScreen::putCharacter(char c) {
  transcript_ += c;
  cells_[row_ - 1][column_ - 1] = Cell{c, attribute_};
  // Filling the last column wraps at once, without a line break in the transcript; on the bottom
  // row this scrolls.
  if (++column_ > kScreenColumns) newLine();
}

void MemoryScreen::newLine() {
  column_ = 1;
  if (row_ < kScreenRows) {
    ++row_;
    return;
  }
  // Copying from the top down reads each row before it is overwritten.
  for (int r = 1; r < kScreenRows; ++r) {
    std::copy(cells_[r], cells_[r] + kScreenColumns, cells_[r - 1]);
  }
  for (Cell& cell : cells_[kScreenRows - 1]) cell = Cell{' ', attribute_};
}

}  // namespace core
