#pragma once
// Formatted output at a screen's cursor, as the consoles print: the cells and the cursor are
// those of the formatted text put byte by byte (put_byte). Text that stays in the cursor's
// row, short of the row's last cell (which would move the cursor on to the next row), and
// holds no control byte goes straight into the row as it is formatted; anything else stops
// that, and the whole text is formatted into a buffer and put byte by byte. The cells written
// by then are a prefix of what that writes from the same cursor, so it simply starts again,
// with a second list of the arguments that the console's printf started for it.
//
// Besides what text_screen.h lists, the screen needs
//   int put_glyphs(int column, int row, const char* text, int count, BYTE attribute);
// which writes the bytes along the row up to the first NUL or control byte, at most `count`,
// and returns how many it wrote.
#include "text/text_format.h"
#include "text/text_screen.h"

namespace text {

// A formatter for the conversions of another kind (vsnprintf where there is one), or null:
// the text then ends where such a conversion stands.
using OtherFormatter = int (*)(char* out, size_t size, const char* format, va_list args);

namespace detail {

template <typename Screen>
class RowSink {
 public:
  explicit RowSink(Screen& screen) : screen_(screen), column_(screen.column) {}

  [[gnu::always_inline]] bool put_run(const char* text, int count) {
    if (count > room()) return false;
    const int written = screen_.put_glyphs(column_, screen_.row, text, count, screen_.attribute);
    column_ += written;
    return written == count;
  }
  [[gnu::always_inline]] bool put_glyph_run(const char* text, int count) {  // all of them glyphs
    if (count > room()) return false;
    screen_.put_glyphs(column_, screen_.row, text, count, screen_.attribute);
    column_ += count;
    return true;
  }
  [[gnu::always_inline]] bool put_string(const char* text, int limit) {
    const int most = limit >= 0 && limit < room() ? limit : room();
    const int written = screen_.put_glyphs(column_, screen_.row, text, most, screen_.attribute);
    column_ += written;
    return written == limit || text[written] == '\0';
  }
  [[gnu::always_inline]] bool repeat(char c, int count) {  // blanks or zeros: glyphs
    if (count > room()) return false;
    screen_.fill(column_, screen_.row, count, static_cast<BYTE>(c), screen_.attribute);
    column_ += count;
    return true;
  }
  void finish() { screen_.column = column_; }

 private:
  int room() const { return columns - 1 - column_; }

  Screen& screen_;
  int column_;
};

// The whole text formatted into a buffer and put byte by byte; conversions of another kind go
// to `other`. Apart, so that the buffer is on the stack only when it is needed.
template <typename Screen>
[[gnu::noinline]] void print_whole(Screen& screen, const char* format, va_list args, OtherFormatter other) {
  char text[512];
  int length = format_text(text, sizeof text, format, args);
  if (length < 0 && other != nullptr) length = other(text, sizeof text, format, args);
  if (length < 0) length = text_length(text);
  put_text(screen, text, length < static_cast<int>(sizeof text) ? length : static_cast<int>(sizeof text) - 1);
}

}  // namespace detail

// Formats into the cursor's row with `row_args`, or else the whole text with `whole_args`, two
// lists of the same arguments. Inline, so the row's state stays in registers.
template <typename Screen>
[[gnu::always_inline]] inline void print(Screen& screen, const char* format, va_list* row_args, va_list whole_args,
                                         OtherFormatter other) {
  detail::RowSink<Screen> row(screen);
  if (format_to(row, format, row_args) == Formatted::done)
    row.finish();
  else
    detail::print_whole(screen, format, whole_args, other);
}

}  // namespace text
