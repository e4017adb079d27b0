// The console as text-mode video memory: cells written at the cursor in the current
// attribute, wrapping at column 80 and scrolling when a write goes past the last cell.
#include "platform/console.h"

#include <array>
#include <bit>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pc/console_grid.h"
#include "platform/text_format.h"

namespace pc {
namespace {

ConsoleGrid grid;

void blank_row(int row) {
  for (Cell& cell : grid.cells[row]) cell = Cell{' ', grid.attribute};
}

void scroll_up() {
  std::memmove(&grid.cells[0][0], &grid.cells[1][0], sizeof(Cell) * console_columns * (console_rows - 1));
  blank_row(console_rows - 1);
}

void line_feed() {
  if (++grid.row == console_rows) {
    scroll_up();
    grid.row = console_rows - 1;
  }
}

void put_glyph(BYTE character) {
  grid.cells[grid.row][grid.column] = Cell{character, grid.attribute};
  if (++grid.column == console_columns) {
    grid.column = 0;
    line_feed();
  }
}

// Direct console output: a line feed moves down a row and keeps the column, a carriage
// return goes to column 1, backspace moves back a cell, the bell sounds nothing; every other
// byte is a glyph.
void put_console_byte(BYTE character) {
  switch (character) {
    case '\n': line_feed(); break;
    case '\r': grid.column = 0; break;
    case '\b':
      if (grid.column > 0) --grid.column;
      break;
    case '\a': break;
    default: put_glyph(character); break;
  }
}

bool is_glyph(BYTE character) {
  return character != '\n' && character != '\r' && character != '\b' && character != '\a';
}

// The same as putting the bytes one by one: glyphs that stop short of the row's last cell go
// straight into the row; everything else takes the byte-by-byte path.
void put_console_text(const char* text, std::size_t length) {
  std::size_t i = 0;
  while (i < length) {
    Cell* const row = grid.cells[grid.row];
    const BYTE attribute = grid.attribute;
    int column = grid.column;
    while (i < length && column < console_columns - 1 && is_glyph(static_cast<BYTE>(text[i])))
      row[column++] = Cell{static_cast<BYTE>(text[i++]), attribute};
    grid.column = column;
    if (i < length) put_console_byte(static_cast<BYTE>(text[i++]));
  }
}

// The status screen's own fast path: prints a format's text straight into the cursor's row
// while every byte is a glyph that stops short of the row's last cell and every directive is
// a plain one (%d %i %u %x %X %c %s %%, flags '0' and '-', a width, 'l', a precision for
// %s). Anything else returns false with the grid's cursor untouched; the cells written by
// then are a prefix of what the general path writes from the same cursor, so it may simply
// start again.
class RowPrinter {
 public:
  RowPrinter() : row_(grid.cells[grid.row]), column_(grid.column), attribute_(grid.attribute) {}

  bool print(const char* p, va_list* args) {
    for (;;) {
      char c = *p++;
      while (c != '%') {
        if (c == '\0') {
          grid.column = column_;
          return true;
        }
        if (column_ >= last_column || !glyph(c)) return false;
        row_[column_++] = Cell{static_cast<BYTE>(c), attribute_};
        c = *p++;
      }
      if (*p == '%') {
        if (column_ >= last_column) return false;
        row_[column_++] = Cell{'%', attribute_};
        ++p;
        continue;
      }
      p = directive(p, args);
      if (p == nullptr) return false;
    }
  }

 private:
  static constexpr int last_column = console_columns - 1;

  static bool glyph(char c) {
    const auto b = static_cast<BYTE>(c);
    return b > '\r' || (b != '\a' && b != '\b' && b != '\n' && b != '\r');
  }
  static bool digit(char c) { return c >= '0' && c <= '9'; }

  // Room for `count` more cells before the last one of the row.
  bool room(int count) const { return count <= last_column - column_; }

  void fill(char c, int count) {
    for (int i = 0; i < count; ++i) row_[column_++] = Cell{static_cast<BYTE>(c), attribute_};
  }

  // The bit width gives the count of digits or one less (1233 / 4096 is log10 2 less a
  // little); one comparison settles it, without a branch on the value.
  static int decimal_digits(unsigned long value) {
    static constexpr auto powers = [] {
      std::array<unsigned long, 20> table{};
      unsigned long power = 1;
      for (unsigned long& entry : table) {
        entry = power;
        power *= 10;
      }
      return table;
    }();
    const unsigned long odd = value | 1;  // the same count of digits, and one for zero
    const int guess = (static_cast<int>(std::bit_width(odd)) * 1233) >> 12;
    return guess + (odd >= powers[static_cast<std::size_t>(guess)] ? 1 : 0);
  }
  static int hex_digits(unsigned long value) {
    return value == 0 ? 1 : (static_cast<int>(std::bit_width(value)) + 3) / 4;
  }

  // The digits of a value known to take `count` cells, two at a time from the right.
  template <typename Unsigned>
  void put_decimal(Unsigned value, int count) {
    static constexpr char pairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    Cell* const cells = row_ + column_;
    int i = count;
    while (value >= 100) {
      const auto pair = static_cast<unsigned>(value % 100) * 2;
      value /= 100;
      cells[--i] = Cell{static_cast<BYTE>(pairs[pair + 1]), attribute_};
      cells[--i] = Cell{static_cast<BYTE>(pairs[pair]), attribute_};
    }
    if (value >= 10) {
      const auto pair = static_cast<unsigned>(value) * 2;
      cells[--i] = Cell{static_cast<BYTE>(pairs[pair + 1]), attribute_};
      cells[--i] = Cell{static_cast<BYTE>(pairs[pair]), attribute_};
    } else {
      cells[--i] = Cell{static_cast<BYTE>('0' + value), attribute_};
    }
    column_ += count;
  }

  void put_hex(unsigned long value, int count, const char* alphabet) {
    Cell* const cells = row_ + column_;
    for (int i = count; i > 0; value >>= 4) cells[--i] = Cell{static_cast<BYTE>(alphabet[value & 0xF]), attribute_};
    column_ += count;
  }

  // Puts `count` bytes that fit in the row; false at the first that is not a glyph.
  bool put_glyphs(const char* text, int count) {
    int i = 0;
#if defined(__SSE2__)
    // Eight at a time, each byte paired with the attribute, unless one is a control byte
    // ('\a' to '\r': the block then goes one by one).
    const __m128i attribute = _mm_set1_epi8(static_cast<char>(attribute_));
    const __m128i bell = _mm_set1_epi8('\a');
    const __m128i span = _mm_set1_epi8('\r' - '\a');
    for (; i + 8 <= count; i += 8) {
      const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(text + i));
      const __m128i offset = _mm_sub_epi8(bytes, bell);
      const __m128i controls = _mm_cmpeq_epi8(_mm_min_epu8(offset, span), offset);
      if ((_mm_movemask_epi8(controls) & 0xFF) != 0) break;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row_ + column_), _mm_unpacklo_epi8(bytes, attribute));
      column_ += 8;
    }
#endif
    for (; i < count; ++i) {
      if (!glyph(text[i])) return false;
      row_[column_++] = Cell{static_cast<BYTE>(text[i]), attribute_};
    }
    return true;
  }

  // Puts one directive (p is just after its '%'); returns the character after it.
  const char* directive(const char* p, va_list* args) {
    bool zero = false;
    bool left = false;
    for (;; ++p) {
      if (*p == '0')
        zero = true;
      else if (*p == '-')
        left = true;
      else
        break;
    }
    int width = 0;
    while (digit(*p)) {
      width = width * 10 + (*p++ - '0');
      if (width > console_columns) return nullptr;
    }
    int precision = -1;
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        precision = va_arg(*args, int);
        ++p;
      } else {
        precision = 0;
        while (digit(*p)) {
          precision = precision * 10 + (*p++ - '0');
          if (precision > 100000) return nullptr;
        }
      }
    }
    bool is_long = false;
    if (*p == 'l') {
      is_long = true;
      ++p;
    }
    const char conversion = *p++;
    char buffer[24];
    const char* body = buffer;
    int length = 0;
    switch (conversion) {
      case 'd':
      case 'i':
      case 'u':
      case 'x':
      case 'X': {
        if (precision >= 0) return nullptr;
        bool negative = false;
        unsigned long magnitude;
        if (conversion == 'd' || conversion == 'i') {
          const long value = is_long ? va_arg(*args, long) : static_cast<long>(va_arg(*args, int));
          negative = value < 0;
          magnitude = negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
        } else {
          magnitude = is_long ? va_arg(*args, unsigned long) : static_cast<unsigned long>(va_arg(*args, unsigned));
        }
        const bool hexadecimal = conversion == 'x' || conversion == 'X';
        const int count = hexadecimal ? hex_digits(magnitude) : decimal_digits(magnitude);
        const int used = count + (negative ? 1 : 0);
        const int padding = width > used ? width - used : 0;
        if (!room(used + padding)) return nullptr;
        if (!left && !zero) fill(' ', padding);
        if (negative) fill('-', 1);
        if (!left && zero) fill('0', padding);
        if (hexadecimal)
          put_hex(magnitude, count, conversion == 'x' ? "0123456789abcdef" : "0123456789ABCDEF");
        else if (magnitude <= 0xFFFFFFFFUL)
          put_decimal(static_cast<std::uint32_t>(magnitude), count);
        else
          put_decimal(magnitude, count);
        if (left) fill(' ', padding);
        return p;
      }
      case 'c':
        if (precision >= 0 || zero || is_long) return nullptr;
        buffer[0] = static_cast<char>(static_cast<unsigned char>(va_arg(*args, int)));
        length = 1;
        break;
      case 's': {
        if (zero || is_long) return nullptr;
        body = va_arg(*args, const char*);
        if (body == nullptr) return nullptr;
        const int limit = precision >= 0 && precision < console_columns ? precision : console_columns;
        length = static_cast<int>(strnlen(body, static_cast<std::size_t>(limit)));
        if (length == console_columns) return nullptr;
        break;
      }
      default: return nullptr;
    }
    // Text: padded with blanks only.
    const int padding = width > length ? width - length : 0;
    if (!room(length + padding)) return nullptr;
    if (!left) fill(' ', padding);
    if (!put_glyphs(body, length)) return nullptr;
    if (left) fill(' ', padding);
    return p;
  }

  Cell* const row_;
  int column_;
  const BYTE attribute_;
};

// Everything the row printer leaves: formatted whole, then put byte by byte as the console
// takes them.
[[gnu::format(printf, 1, 0)]] void print_text(const char* format, va_list args) {
  char text[512];
  const int needed = format_text(text, sizeof text, format, args);
  if (needed < 0) return;
  const std::size_t length = static_cast<std::size_t>(needed) < sizeof text ? static_cast<std::size_t>(needed)
                                                                            : sizeof text - 1;
  put_console_text(text, length);
}

}  // namespace

ConsoleGrid& console_grid() { return grid; }

void console_reset() { grid = ConsoleGrid{}; }

void console_write_stdout(const char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    const auto character = static_cast<BYTE>(text[i]);
    switch (character) {
      case '\n':
        grid.column = 0;
        line_feed();
        break;
      case '\t':
        do put_glyph(' ');
        while (grid.column % 8 != 0);
        break;
      default: put_console_byte(character); break;
    }
  }
}

Cell console_cell(int column, int row) {
  if (column < 1 || column > console_columns || row < 1 || row > console_rows) return Cell{};
  return grid.cells[row - 1][column - 1];
}

std::string console_text(int column, int row, int length) {
  std::string text;
  for (int i = 0; i < length; ++i) text.push_back(static_cast<char>(console_cell(column + i, row).character));
  return text;
}

std::string console_row_text(int row) {
  std::string text = console_text(1, row, console_columns);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace pc

void console_clear() {
  for (int row = 0; row < pc::console_rows; ++row) pc::blank_row(row);
  pc::grid.column = 0;
  pc::grid.row = 0;
}

void console_goto(int column, int row) {
  // Positions off the screen are ignored, as the text services ignore them.
  if (column < 1 || column > pc::console_columns || row < 1 || row > pc::console_rows) return;
  pc::grid.column = column - 1;
  pc::grid.row = row - 1;
}

int console_column() { return pc::grid.column + 1; }
int console_row() { return pc::grid.row + 1; }

void console_foreground(int colour) {
  pc::grid.attribute = static_cast<BYTE>((pc::grid.attribute & 0xF0) | (colour & 0x0F));
}

void console_background(int colour) {
  pc::grid.attribute = static_cast<BYTE>((pc::grid.attribute & 0x8F) | ((colour & 0x07) << 4));
}

void console_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const bool printed = pc::RowPrinter().print(format, &args);
  va_end(args);
  if (printed) return;
  // The arguments are read afresh (va_start again rather than a va_copy kept aside, which
  // would copy the list while its parts are still being stored).
  va_start(args, format);
  pc::print_text(format, args);
  va_end(args);
}

void console_clear_to_eol() {
  for (int column = pc::grid.column; column < pc::console_columns; ++column)
    pc::grid.cells[pc::grid.row][column] = pc::Cell{' ', pc::grid.attribute};
}

void console_hide_cursor() { pc::grid.cursor_visible = false; }
void console_show_cursor() { pc::grid.cursor_visible = true; }
