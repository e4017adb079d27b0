#pragma once

#include <cstdarg>
#include <cstddef>

namespace pc {

// Formats like vsnprintf, byte for byte: writes at most size - 1 characters and a
// terminating NUL (when size > 0) and returns the length of the whole text. The conversions
// the program prints (%d %i %u %x %X %c %s %%, the 'l' length, the '0' and '-' flags, a
// width, and a precision for %s) are done here; any other format goes to vsnprintf.
[[gnu::format(printf, 3, 0)]] int format_text(char* out, std::size_t size, const char* format, va_list args);

}  // namespace pc
