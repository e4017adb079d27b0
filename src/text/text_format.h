#pragma once
// The formatted output of the project's consoles and standard outputs: the conversions the
// program prints (%d %i %u %x %X %c %s %%, the 'l' length, the '0' and '-' flags, a width, a
// precision for %s, also as '*'), made exactly as vsnprintf makes them. The status screen is
// formatted on every tick, so this costs little per directive; any other conversion is left
// to the caller. Freestanding: no library, no memory taken.
#include <stdarg.h>
#include <stddef.h>

namespace text {

enum class Formatted {
  done,
  refused,  // the sink took no more; what it took is a prefix of the text
  other,    // a conversion of another kind; what the sink took is a prefix of the text
};

// Formats into a sink, which takes the text in pieces; each call returns false to stop:
//   bool put_run(const char* text, int count);     count bytes, any values
//   bool put_glyph_run(const char* text, int count);  count bytes, none a NUL or a control
//   bool put_string(const char* text, int limit);  up to a NUL, at most `limit` bytes (< 0: no
//                                                  limit)
//   bool repeat(char c, int count);
template <typename Sink>
Formatted format_to(Sink& sink, const char* format, va_list* args);

// Into a buffer, as vsnprintf does: at most size - 1 bytes and a NUL (when size > 0); returns
// the length of the whole text. For a format with a conversion of another kind it returns -1,
// with the text before that conversion in `out`.
[[gnu::format(printf, 3, 0)]] int format_text(char* out, size_t size, const char* format, va_list args);

// The length of a NUL-terminated text.
inline int text_length(const char* text) {
  int length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

// --- The formatter ---
// Written for few instructions per directive: the status screen's every tick runs it some 50
// times, and on DOS every instruction counts.

namespace detail {

inline bool is_digit(char c) { return static_cast<unsigned char>(c - '0') <= 9; }

// The digits of a magnitude, written backwards from `end`; returns where they start.
// Two digits for one division where there are two.
template <typename Unsigned>
char* decimal_digits_of(Unsigned value, char* end) {
  static constexpr char pairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  while (value >= 100) {
    const auto pair = static_cast<unsigned>(value % 100) * 2;
    value /= 100;
    *--end = pairs[pair + 1];
    *--end = pairs[pair];
  }
  if (value >= 10) {
    const auto pair = static_cast<unsigned>(value) * 2;
    *--end = pairs[pair + 1];
    *--end = pairs[pair];
  } else {
    *--end = static_cast<char>('0' + value);
  }
  return end;
}

inline char* decimal_digits(unsigned long value, char* end) {
  // A value that fits 32 bits divides in 32 bits, where a 64-bit long would divide slower.
  if (value <= 0xFFFFFFFFUL) return decimal_digits_of(static_cast<unsigned>(value), end);
  return decimal_digits_of(value, end);
}

inline char* hex_digits(unsigned long value, char* end, const char* alphabet) {
  do {
    *--end = alphabet[value & 0xF];
    value >>= 4;
  } while (value != 0);
  return end;
}

// A body of `length` bytes in a field of `width`, after a sign of `sign_length` bytes: padded
// with blanks on the right (left-justified), with zeros after the sign, or with blanks before it.
template <typename Sink>
bool put_field(Sink& sink, bool left, bool zero, int width, const char* sign, int sign_length, const char* body,
               int length) {
  const int padding = width > sign_length + length ? width - sign_length - length : 0;
  if (left) return sink.put_run(sign, sign_length) && sink.put_run(body, length) && sink.repeat(' ', padding);
  if (zero) return sink.put_run(sign, sign_length) && sink.repeat('0', padding) && sink.put_run(body, length);
  return sink.repeat(' ', padding) && sink.put_run(sign, sign_length) && sink.put_run(body, length);
}

// The widest field made whole in the digits' buffer: its padding is laid in front of the
// digits at full width at once, which compilers do in a store or two at this size.
inline constexpr int most_padded_width = 8;

}  // namespace detail

// One directive of a format, as parsed: its conversion (d i u x X c s), flags, width and
// precision (-1: none; from the arguments for '*').
struct Directive {
  char conversion = 0;
  bool zero = false;
  bool left = false;
  bool is_long = false;
  bool precision_argument = false;
  int width = 0;
  int precision = -1;
};

namespace detail {

// The directive whose first byte after the '%' is at `p`, which moves past it; false for a
// width or precision too large to be the program's. Its conversion may be of another kind
// (put_conversion tells).
[[gnu::always_inline]] inline bool parse_directive(const char*& p, Directive& directive) {
  for (;; ++p) {
    if (*p == '0')
      directive.zero = true;
    else if (*p == '-')
      directive.left = true;
    else
      break;
  }
  for (unsigned digit; (digit = static_cast<unsigned char>(*p - '0')) <= 9; ++p) {
    if (directive.width > 100000) return false;
    directive.width = directive.width * 10 + static_cast<int>(digit);
  }
  if (*p == '.') {
    if (*++p == '*') {
      directive.precision_argument = true;
      ++p;
    } else {
      directive.precision = 0;
      for (unsigned digit; (digit = static_cast<unsigned char>(*p - '0')) <= 9; ++p) {
        if (directive.precision > 100000) return false;
        directive.precision = directive.precision * 10 + static_cast<int>(digit);
      }
    }
  }
  directive.is_long = *p == 'l';
  if (directive.is_long) ++p;
  directive.conversion = *p++;
  return true;
}

// One directive's text into the sink, its arguments taken from `args`.
template <typename Sink>
[[gnu::always_inline]] inline Formatted put_conversion(Sink& sink, const Directive& directive, va_list* args) {
  const bool left = directive.left;
  const bool zero = directive.zero;
  const int width = directive.width;
  const char conversion = directive.conversion;
  const int precision = directive.precision_argument ? va_arg(*args, int) : directive.precision;
  bool fine;
  if (conversion == 's') {
    if (zero || directive.is_long) return Formatted::other;
    const char* text = va_arg(*args, const char*);
    if (text == nullptr) text = precision < 0 || precision >= 6 ? "(null)" : "";
    if (width == 0) {
      fine = sink.put_string(text, precision);
    } else {
      int length = 0;
      while ((precision < 0 || length < precision) && text[length] != '\0') ++length;
      fine = put_field(sink, left, false, width, "", 0, text, length);
    }
  } else if (conversion == 'd' || conversion == 'i' || conversion == 'u' || conversion == 'x' || conversion == 'X') {
    if (precision >= 0) return Formatted::other;
    // Written from the right: a 64-bit value's digits, with room for a padded field before.
    char field[most_padded_width + 24];
    char* const end = field + sizeof field;
    bool negative = false;
    unsigned long magnitude;
    if (conversion == 'd' || conversion == 'i') {
      const long value = directive.is_long ? va_arg(*args, long) : static_cast<long>(va_arg(*args, int));
      negative = value < 0;
      magnitude = negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    } else {
      magnitude = directive.is_long ? va_arg(*args, unsigned long)
                                    : static_cast<unsigned long>(va_arg(*args, unsigned));
    }
    char* start = conversion == 'x'   ? hex_digits(magnitude, end, "0123456789abcdef")
                  : conversion == 'X' ? hex_digits(magnitude, end, "0123456789ABCDEF")
                                      : decimal_digits(magnitude, end);
    if (!left && width <= most_padded_width) {
      // The whole field in the buffer, for one piece of text; it starts where its width or its
      // digits and sign need.
      const int length = static_cast<int>(end - start) + (negative ? 1 : 0);
      __builtin_memset(start - most_padded_width, zero ? '0' : ' ', most_padded_width);
      if (negative) *(zero && width > length ? end - width : start - 1) = '-';
      start = end - (width > length ? width : length);
      fine = sink.put_glyph_run(start, static_cast<int>(end - start));
    } else {
      fine = put_field(sink, left, zero, width, "-", negative ? 1 : 0, start, static_cast<int>(end - start));
    }
  } else if (conversion == 'c') {
    if (precision >= 0 || zero || directive.is_long) return Formatted::other;
    const char c = static_cast<char>(static_cast<unsigned char>(va_arg(*args, int)));
    fine = put_field(sink, left, false, width, "", 0, &c, 1);
  } else {
    return Formatted::other;
  }
  return fine ? Formatted::done : Formatted::refused;
}

}  // namespace detail

template <typename Sink>
[[gnu::always_inline]] inline Formatted format_to(Sink& sink, const char* format, va_list* args) {
  const char* p = format;
  for (;;) {
    // The text up to the next directive; most of its bytes are above '%'.
    const char* const run = p;
    for (unsigned char c; (c = static_cast<unsigned char>(*p)) > '%' || (c != '%' && c != '\0');) ++p;
    if (p != run && !sink.put_run(run, static_cast<int>(p - run))) return Formatted::refused;
    if (*p == '\0') return Formatted::done;
    if (*++p == '%') {
      if (!sink.put_run(p++, 1)) return Formatted::refused;
      continue;
    }
    Directive directive;
    if (!detail::parse_directive(p, directive)) return Formatted::other;
    const Formatted result = detail::put_conversion(sink, directive, args);
    if (result != Formatted::done) return result;
  }
}

// --- A format parsed once ---
// For a console that prints the same constant formats over and over: the pieces of a format, a
// text, then a directive or none, each parsed once.

inline constexpr int most_planned_pieces = 4;

struct FormatPlan {
  struct Piece {
    const char* text;  // glyphs only: no NUL, no control byte
    int length;
    Directive directive;  // conversion 0: none
  };
  int count = 0;
  Piece pieces[most_planned_pieces];
};

// The pieces of `format`; false for a format of more pieces, with a control byte in its text,
// or with a conversion of another letter than d i u x X c s. Whether a directive's flags suit
// its conversion is left to the caller (put_conversion refuses what vsnprintf would not make).
bool plan_format(const char* format, FormatPlan& plan);

}  // namespace text
