/*
 * Copies text byte by byte, turning control bytes into glyphs; bytes from 0x80 up pass unchanged,
 * so UTF-8 names survive.
 */
#include "host/shown_text.h"

#include "pc/cp437_glyphs.h"

namespace host {

std::string shown(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      out += c;
      continue;
    }
    char glyph[3];
    out.append(glyph, pc::cp437_utf8(byte, glyph));
  }
  return out;
}

}  // namespace host
