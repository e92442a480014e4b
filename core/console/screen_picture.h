// The 80 x 25 cells of a DOS text screen, each a character and its
// attribute, with the cursor and the screen's own rules: the character in
// column 80 moves the cursor on to the next row at once, and a new row below
// row 25 scrolls the picture up, the new bottom row blank in the attribute
// of the moment. Rows and columns are 1-based.
//
// The in-memory screen of the tests is one; the terminal console keeps one
// of what it has drawn, to draw it again whole when the terminal needs it.
#ifndef CORE_CONSOLE_SCREEN_PICTURE_H_
#define CORE_CONSOLE_SCREEN_PICTURE_H_

#include <cstdint>
#include <string>

namespace core {

class ScreenPicture {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  struct Cell {
    char ch = ' ';
    uint8_t attribute = 0x07;
  };

  // Blanks every cell in `attribute` and homes the cursor.
  void clear(uint8_t attribute);
  // Clamped to the screen.
  void moveTo(int row, int column);
  void clearToEndOfLine(uint8_t attribute);
  // Writes at the cursor and moves on; true when that took the cursor on
  // to the next row (the character stood in column 80).
  bool put(char c, uint8_t attribute);
  // Column 1 of the next row, scrolling on row 25.
  void newLine(uint8_t attribute);

  const Cell& at(int row, int column) const {
    return cells_[row - 1][column - 1];
  }
  // The characters of a row, trailing blanks removed.
  std::string rowText(int row) const;
  int row() const { return row_; }
  int column() const { return column_; }

 private:
  Cell cells_[kRows][kColumns];
  int row_ = 1;
  int column_ = 1;
};

}  // namespace core

#endif  // CORE_CONSOLE_SCREEN_PICTURE_H_
