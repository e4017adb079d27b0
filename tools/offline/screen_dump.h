#pragma once
// The text screen at the end of an offline run, as video memory holds it.
#include <cstdint>
#include <string>

namespace offline {

constexpr std::size_t screen_dump_bytes = 80 * 25 * 2;

// Writes an 80x25 text screen as video memory holds it: for each cell from the top left, the
// character byte, then the attribute byte (4,000 bytes). False when the file cannot be written.
bool write_screen_file(const std::string& path, const std::uint8_t* cells);

}  // namespace offline
