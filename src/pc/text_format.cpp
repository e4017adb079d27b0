// A small printf of our own: the status screen is redrawn on every tick, and the C library's
// general formatter costs far more than the few conversions it needs.
#include "platform/text_format.h"

#include <cstdio>
#include <cstring>

namespace pc {
namespace {

// One parsed conversion. The defaults mean no flags, no minimum width and no precision; a
// precision held in the arguments is only marked here, because parsing does not touch the argument
// list.
struct Directive {
  bool zero_pad = false;
  bool left = false;
  int width = 0;
  bool precision_given = false;
  bool precision_from_argument = false;
  int precision = 0;
  bool is_long = false;
  char conversion = 0;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads the directive after a '%'; returns the character after it, or nullptr when the
// directive is one this formatter leaves to the C library.
const char* parse_directive(const char* p, Directive& directive) {
  // Flags may repeat and come in either order. Any other flag ends the loop and reaches the
  // conversion switch, which refuses it.
  for (;; ++p) {
    if (*p == '0')
      directive.zero_pad = true;
    else if (*p == '-')
      directive.left = true;
    else
      break;
  }
  while (is_digit(*p)) {
    // Checked before each further digit, so the width stays at most 1000009 and the multiplication
    // cannot overflow an int.
    if (directive.width > 100000) return nullptr;
    directive.width = directive.width * 10 + (*p++ - '0');
  }
  if (*p == '.') {
    ++p;
    // A point with no digits after it counts as precision 0, so "%.s" prints no text.
    directive.precision_given = true;
    if (*p == '*') {
      directive.precision_from_argument = true;
      ++p;
    } else {
      while (is_digit(*p)) {
        if (directive.precision > 100000) return nullptr;
        directive.precision = directive.precision * 10 + (*p++ - '0');
      }
    }
  }
  if (*p == 'l') {
    directive.is_long = true;
    ++p;
  }
  directive.conversion = *p;
  // Only combinations that the put functions below can render are accepted. A format ending right
  // after '%' lands in the default case too, so the scan never steps past the terminator.
  switch (*p) {
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
      if (directive.precision_given) return nullptr;
      break;
    case 'c':
      if (directive.precision_given || directive.zero_pad || directive.is_long) return nullptr;
      break;
    case 's':
      if (directive.zero_pad || directive.is_long) return nullptr;
      break;
    default: return nullptr;
  }
  return p + 1;
}

// Bounded output that keeps counting after the buffer is full, so the result is the length the
// whole text needs, as with snprintf.
class Writer {
 public:
  Writer(char* out, std::size_t size) : out_(out), size_(size) {}
  void put(char c) {
    // The last byte is kept for the terminator; written as a sum, the test also holds for size 0,
    // where size_ - 1 would wrap.
    if (length_ + 1 < size_) out_[length_] = c;
    ++length_;
  }
  void repeat(char c, int count) {
    for (int i = 0; i < count; ++i) put(c);
  }
  void put_run(const char* text, std::size_t count) {
    if (length_ + 1 < size_) {
      const std::size_t room = size_ - 1 - length_;
      const std::size_t n = count < room ? count : room;
      if (n > 16)
        std::memcpy(out_ + length_, text, n);
      else
        for (std::size_t i = 0; i < n; ++i) out_[length_ + i] = text[i];
    }
    // Adds the full count, not the part that fitted. Ten characters into a buffer of 8 store 7,
    // yet finish() returns 10.
    length_ += count;
  }
  int finish() {
    if (size_ > 0) out_[length_ < size_ ? length_ : size_ - 1] = '\0';
    return static_cast<int>(length_);
  }

 private:
  char* out_;
  std::size_t size_;
  std::size_t length_ = 0;
};

// Lays out sign, padding and body. For -42 in width 5, the default gives "  -42", zero padding
// "-0042" and left alignment "-42  "; left wins over zero padding.
void put_padded(Writer& writer, const Directive& directive, const char* sign, const char* body, int body_length) {
  const std::size_t sign_length = sign[0] != '\0' ? 1 : 0;
  const int used = static_cast<int>(sign_length) + body_length;
  const int padding = directive.width > used ? directive.width - used : 0;
  if (directive.left) {
    writer.put_run(sign, sign_length);
    writer.put_run(body, static_cast<std::size_t>(body_length));
    writer.repeat(' ', padding);
  } else if (directive.zero_pad) {
    writer.put_run(sign, sign_length);
    writer.repeat('0', padding);
    writer.put_run(body, static_cast<std::size_t>(body_length));
  } else {
    writer.repeat(' ', padding);
    writer.put_run(sign, sign_length);
    writer.put_run(body, static_cast<std::size_t>(body_length));
  }
}

// Takes the argument list by pointer so that the caller's list moves on past the value read here.
void put_integer(Writer& writer, const Directive& directive, va_list* args) {
  unsigned long magnitude = 0;
  bool negative = false;
  const char conversion = directive.conversion;
  if (conversion == 'd' || conversion == 'i') {
    const long value = directive.is_long ? va_arg(*args, long) : static_cast<long>(va_arg(*args, int));
    negative = value < 0;
    // Negating in unsigned arithmetic gives the right magnitude even for the smallest long, whose
    // negation does not fit a long.
    magnitude = negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  } else {
    magnitude = directive.is_long ? va_arg(*args, unsigned long)
                                  : static_cast<unsigned long>(va_arg(*args, unsigned int));
  }
  char digits[32];
  int position = sizeof digits;
  if (conversion == 'x' || conversion == 'X') {
    const char* alphabet = conversion == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
    // Digits are filled in from the end of the buffer, lowest first; testing after the first digit
    // makes zero print as "0".
    do {
      digits[--position] = alphabet[magnitude & 0xF];
      magnitude >>= 4;
    } while (magnitude != 0);
  } else {
    do {
      digits[--position] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
  }
  put_padded(writer, directive, negative ? "-" : "", digits + position, static_cast<int>(sizeof digits) - position);
}

void put_text(Writer& writer, const Directive& directive, const char* text, int precision) {
  // A null text prints as "(null)" only when the precision leaves room for all six characters,
  // otherwise as nothing.
  if (text == nullptr) text = precision < 0 || precision >= 6 ? "(null)" : "";
  int length = 0;
  while ((precision < 0 || length < precision) && text[length] != '\0') ++length;
  Directive plain = directive;
  plain.zero_pad = false;
  put_padded(writer, plain, "", text, length);
}

}  // namespace

int format_text(char* out, std::size_t size, const char* format, va_list args) {
  va_list arguments;
  // Reads go through a copy, leaving args at the first argument for the C library fallback.
  va_copy(arguments, args);
  Writer writer(out, size);
  const char* p = format;
  while (*p != '\0') {
    if (*p != '%') {
      const char* run = p;
      while (*p != '\0' && *p != '%') ++p;
      writer.put_run(run, static_cast<std::size_t>(p - run));
      continue;
    }
    ++p;
    if (*p == '%') {
      writer.put(*p++);
      continue;
    }
    Directive directive;
    p = parse_directive(p, directive);
    if (p == nullptr) {
      // A conversion of another kind: the C library formats the whole text afresh.
      va_end(arguments);
      // Starts again at the beginning of out, overwriting whatever the writer has already stored
      // there.
      return std::vsnprintf(out, size, format, args);
    }
    switch (directive.conversion) {
      case 's': {
        int precision = directive.precision_given ? directive.precision : -1;
        // The precision comes before the text in the argument list, so it must be read first. A
        // negative one means no limit, like the -1 default.
        if (directive.precision_from_argument) precision = va_arg(arguments, int);
        put_text(writer, directive, va_arg(arguments, const char*), precision);
        break;
      }
      case 'c': {
        const char c = static_cast<char>(static_cast<unsigned char>(va_arg(arguments, int)));
        // The length is given as 1, so even a zero character is written and counted.
        put_padded(writer, directive, "", &c, 1);
        break;
      }
      default: put_integer(writer, directive, &arguments); break;
    }
  }
  va_end(arguments);
  return writer.finish();
}

}  // namespace pc
