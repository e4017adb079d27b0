// The program's conversions by the text formatter, which costs far less than the C library's
// general one on the status screen's every tick; the C library for anything else.
#include "pc/text_format.h"

#include <cstdio>

#include "text/text_format.h"

namespace pc {

int format_text(char* out, std::size_t size, const char* format, va_list args) {
  const int length = text::format_text(out, size, format, args);
  return length >= 0 ? length : std::vsnprintf(out, size, format, args);
}

}  // namespace pc
