#pragma once
// The console's cells as video memory holds them, for the terminal presenter and for tests.
// 80x25 cells of character byte and attribute (background in bits 4-6, foreground in bits
// 0-3), a cursor counted from 0 inside, the attribute the next write uses, and the cursor's
// visibility. It starts as DOS leaves the screen: blank cells in attribute 7, cursor at the
// top left. It is a screen for the text rules (text/text_screen.h), which the console follows.
#include <cstddef>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/types.h"
#include "text/text_screen.h"

namespace pc {

inline constexpr int console_columns = text::columns;
inline constexpr int console_rows = text::rows;
inline constexpr BYTE dos_attribute = text::dos_attribute;

struct Cell {
  BYTE character = ' ';
  BYTE attribute = dos_attribute;
  bool operator==(const Cell&) const = default;
};

struct ConsoleGrid {
  Cell cells[console_rows][console_columns];
  int column = 0;  // 0-79
  int row = 0;     // 0-24
  BYTE attribute = dos_attribute;
  bool cursor_visible = true;

  // The cells as the text rules reach them.
  void put(int at_column, int at_row, BYTE character, BYTE cell_attribute) {
    cells[at_row][at_column] = Cell{character, cell_attribute};
  }
  void fill(int at_column, int at_row, int count, BYTE character, BYTE cell_attribute) {
    Cell* const start = &cells[at_row][at_column];
    for (int i = 0; i < count; ++i) start[i] = Cell{character, cell_attribute};
  }
  int put_glyphs(int at_column, int at_row, const char* text, int count, BYTE cell_attribute) {
    Cell* const start = &cells[at_row][at_column];
    int i = 0;
#if defined(__SSE2__)
    // Eight at a time, each byte paired with the attribute, while none of the eight is 13 or
    // below (such a block goes byte by byte); only bytes before a NUL are read in blocks.
    if (count >= 8) {
      const int length = static_cast<int>(strnlen(text, static_cast<std::size_t>(count)));
      const __m128i attributes = _mm_set1_epi8(static_cast<char>(cell_attribute));
      const __m128i thirteen = _mm_set1_epi8('\r');
      for (; i + 8 <= length; i += 8) {
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(text + i));
        const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(bytes, thirteen), bytes);
        if ((_mm_movemask_epi8(low) & 0xFF) != 0) break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(start + i), _mm_unpacklo_epi8(bytes, attributes));
      }
    }
#endif
    for (; i < count; ++i) {
      const auto character = static_cast<BYTE>(text[i]);
      if (character <= '\r' && (character == '\0' || text::is_control(character))) break;
      start[i] = Cell{character, cell_attribute};
    }
    return i;
  }
  void scroll_up(BYTE blank_attribute);
};

// The one grid of the machine.
ConsoleGrid& console_grid();

// Back to the screen DOS leaves (a new machine, or a fresh test).
void console_reset();

// Writes text at the cursor as standard output does on DOS: a line feed starts a new line
// (carriage return and line feed), text past column 80 wraps, and a write beyond the last
// row scrolls.
void console_write_stdout(const char* text, std::size_t length);

// Test helpers. Positions count from 1, as the console's own operations do.
Cell console_cell(int column, int row);
// The characters of `length` cells from (column, row) along the row.
std::string console_text(int column, int row, int length);
// One whole row, trailing blanks dropped.
std::string console_row_text(int row);

}  // namespace pc
