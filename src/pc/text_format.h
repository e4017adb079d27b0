#pragma once
#include <cstdarg>
#include <cstddef>

namespace pc {

// Formats like vsnprintf, byte for byte: writes at most size - 1 characters and a
// terminating NUL (when size > 0) and returns the length of the whole text. The conversions
// the program prints are the text formatter's (text/text_format.h); any other format goes to
// vsnprintf.
[[gnu::format(printf, 3, 0)]] int format_text(char* out, std::size_t size, const char* format, va_list args);

}  // namespace pc
