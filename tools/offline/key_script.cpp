#include "key_script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "host/shown_text.h"

namespace offline {
namespace {

// Reads the whole script, refusing what is not a regular file (a directory, a device that
// never ends, a pipe that would hold the run until a writer came) and what is larger than a
// script can sensibly be. False with the reason in `error`.
bool read_script_text(const std::string& path, std::string& text, std::string& error) {
  const std::string name = host::shown(path);
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot read the key script " + name + ": " + std::strerror(errno);
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    error = "cannot read the key script " + name + ": not a regular file";
    return false;
  }
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = "cannot read the key script " + name + ": " + std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    if (text.size() > most_key_script_bytes) {
      ::close(fd);
      error = "cannot read the key script " + name + ": larger than " + std::to_string(most_key_script_bytes >> 20) +
              " MiB";
      return false;
    }
  }
  ::close(fd);
  return true;
}

}  // namespace

bool read_key_script(const std::string& path, std::vector<ScriptedKey>& keys, std::string& error) {
  std::string text;
  if (!read_script_text(path, text, error)) return false;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  const auto bad_line = [&](const char* reason) {
    error = host::shown(path) + ":" + std::to_string(number) + ": " + reason;
    return false;
  };
  while (std::getline(in, line)) {
    ++number;
    if (line.find_first_not_of(" \t\r") == std::string::npos || line[0] == '#') continue;
    std::istringstream fields(line);
    long long frame = -1;
    long long code = -1;
    std::string rest;
    if (!(fields >> frame >> code) || (fields >> rest) || frame < 0 || code < 0 || code > 255)
      return bad_line("a line takes FRAME CODE (a frame, a code from 0 to 255)");
    if (!keys.empty() && static_cast<std::uint64_t>(frame) < keys.back().frame) return bad_line("the frames go back");
    keys.push_back(ScriptedKey{static_cast<std::uint64_t>(frame), static_cast<int>(code)});
  }
  return true;
}

}  // namespace offline
