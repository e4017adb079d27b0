#include "screen_dump.h"

#include <fstream>

namespace offline {

bool write_screen_file(const std::string& path, const std::uint8_t* cells) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(cells), screen_dump_bytes);
  out.close();
  return static_cast<bool>(out);
}

}  // namespace offline
