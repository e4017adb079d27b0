#pragma once
// The glyphs of the PC character set (code page 437): the Unicode character each byte shows
// as in text mode, and a plain ASCII stand-in for terminals without UTF-8.
#include <cstddef>

#include "platform/types.h"

namespace pc {

extern const char32_t cp437_unicode[256];
extern const char cp437_ascii[257];

// The glyph of a byte as UTF-8 (1 to 3 bytes, no terminator); returns the length.
std::size_t cp437_utf8(BYTE character, char* out);

}  // namespace pc
