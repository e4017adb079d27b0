#include "key_script.h"

#include <fstream>
#include <sstream>

namespace offline {

bool read_key_script(const std::string& path, std::vector<ScriptedKey>& keys, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.find_first_not_of(" \t\r") == std::string::npos || line[0] == '#') continue;
    std::istringstream fields(line);
    long long frame = -1;
    long long code = -1;
    std::string rest;
    if (!(fields >> frame >> code) || (fields >> rest) || frame < 0 || code < 0 || code > 255) {
      error = path + ":" + std::to_string(number) + ": a line takes FRAME CODE (a frame, a code from 0 to 255)";
      return false;
    }
    if (!keys.empty() && static_cast<std::uint64_t>(frame) < keys.back().frame) {
      error = path + ":" + std::to_string(number) + ": the frames go back";
      return false;
    }
    keys.push_back(ScriptedKey{static_cast<std::uint64_t>(frame), static_cast<int>(code)});
  }
  return true;
}

}  // namespace offline
