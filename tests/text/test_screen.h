#pragma once
// A screen for the text rules in plain memory, as the tests read it: every routine the rules
// may ask for, and the cells as (character, attribute) pairs.
#include <cstring>
#include <string>

#include "text/text_screen.h"

namespace test {

struct TestCell {
  BYTE character = ' ';
  BYTE attribute = text::dos_attribute;
  bool operator==(const TestCell&) const = default;
};

struct TestScreen {
  TestCell cells[text::rows][text::columns];
  int column = 0;
  int row = 0;
  BYTE attribute = text::dos_attribute;

  void put(int at_column, int at_row, BYTE character, BYTE cell_attribute) {
    cells[at_row][at_column] = TestCell{character, cell_attribute};
  }
  void put_character(int at_column, int at_row, BYTE character) { cells[at_row][at_column].character = character; }
  BYTE attribute_at(int at_column, int at_row) const { return cells[at_row][at_column].attribute; }
  void fill(int at_column, int at_row, int count, BYTE character, BYTE cell_attribute) {
    for (int i = 0; i < count; ++i) put(at_column + i, at_row, character, cell_attribute);
  }
  int put_glyphs(int at_column, int at_row, const char* text, int count, BYTE cell_attribute) {
    int i = 0;
    for (; i < count && text[i] != '\0' && !text::is_control(static_cast<BYTE>(text[i])); ++i)
      put(at_column + i, at_row, static_cast<BYTE>(text[i]), cell_attribute);
    return i;
  }
  void scroll_up(BYTE blank_attribute) {
    std::memmove(&cells[0][0], &cells[1][0], sizeof(TestCell) * text::columns * (text::rows - 1));
    fill(0, text::rows - 1, text::columns, ' ', blank_attribute);
  }

  // Every cell a letter of its own in an attribute of its own, so a stray write shows.
  void scribble() {
    for (int r = 0; r < text::rows; ++r)
      for (int c = 0; c < text::columns; ++c)
        cells[r][c] = TestCell{static_cast<BYTE>('a' + (r + c) % 26), static_cast<BYTE>(0x40 + r)};
  }
  // The characters of `length` cells along a row, from (column, row) counted from 0.
  std::string text_at(int at_column, int at_row, int length) const {
    std::string text;
    for (int i = 0; i < length; ++i) text.push_back(static_cast<char>(cells[at_row][at_column + i].character));
    return text;
  }
};

}  // namespace test
