/*
 * Turns a DOS path into a host path by walking it one name at a time from the host's root or
 * current folder. Each name is first put in DOS form, then looked up in a listing of the folder
 * reached so far, and the entry's own host spelling is appended to the path, since the host may
 * tell upper from lower case. The error returned depends on where the walk stops: a name missing
 * before the end is a missing path, at the end a missing file. Nothing is kept between calls, so
 * each lookup sees the folders as they are then.
 */
#include "dos_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace dosrun {
namespace {

constexpr std::uint16_t file_not_found = 2;
constexpr std::uint16_t path_not_found = 3;
constexpr std::uint16_t access_denied = 5;

bool name_character(unsigned char c) {
  if (c >= 0x80) return true;  // the code page's own letters
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  for (const char allowed : std::string("!#$%&'()-@^_`{}~"))
    if (c == static_cast<unsigned char>(allowed)) return true;
  return false;
}

// Only ASCII letters change; bytes from 0x80 up stay as they are, so names holding them match only
// byte for byte.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool all_name_characters(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return name_character(static_cast<unsigned char>(c)); });
}

std::string upper_text(std::string text) {
  for (char& c : text) c = upper(c);
  return text;
}

// The entry of `folder` that DOS finds for `name` (already a DOS name): the host names that
// are valid 8.3 names and read as `name` in upper case; of several, the first in byte order.
std::optional<std::string> entry_for(const std::string& folder, const std::string& name) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return std::nullopt;
  std::vector<std::string> found;
  while (const dirent* entry = readdir(dir)) {
    const std::string host = entry->d_name;
    if (valid_host_name(host) && upper_text(host) == name) found.push_back(host);
  }
  closedir(dir);
  if (found.empty()) return std::nullopt;
  // readdir gives no fixed order, so the minimum keeps the choice stable: of "Song.mod" and
  // "song.mod" it is "Song.mod", as 'S' sorts before 's'.
  return *std::min_element(found.begin(), found.end());
}

std::string joined(const std::string& folder, const std::string& name) {
  if (folder == ".") return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

std::optional<std::string> dos_name(const std::string& given) {
  const std::size_t dot = given.find('.');
  std::string base = given.substr(0, dot);
  std::string extension = dot == std::string::npos ? std::string() : given.substr(dot + 1);
  // The check comes before the cut, so a bad character past the eighth still refuses the name. A
  // second dot is left in the extension and fails here too. "longfilename.module" passes and
  // becomes "LONGFILE.MOD"; "song." becomes "SONG".
  if (base.empty() || !all_name_characters(base) || !all_name_characters(extension)) return std::nullopt;
  base = upper_text(base.substr(0, 8));
  extension = upper_text(extension.substr(0, 3));
  return extension.empty() ? base : base + "." + extension;
}

bool valid_host_name(const std::string& host) {
  const std::size_t dot = host.find('.');
  const std::string base = host.substr(0, dot);
  const std::string extension = dot == std::string::npos ? std::string() : host.substr(dot + 1);
  if (base.empty() || base.size() > 8 || extension.size() > 3) return false;
  if (dot != std::string::npos && extension.empty()) return false;
  return all_name_characters(base) && all_name_characters(extension);
}

FoundFile find_host_file(const std::string& dos_path) {
  std::string path = dos_path;
  if (path.size() >= 2 && path[1] == ':') {
    if (upper(path[0]) != 'C') return FoundFile{path_not_found, {}};
    path.erase(0, 2);
  }
  std::vector<std::string> names;
  std::string folder = ".";
  std::size_t from = 0;
  if (!path.empty() && (path[0] == '\\' || path[0] == '/')) {
    folder = "/";
    from = 1;
  }
  // Doubled or trailing separators, and an empty path, leave an empty name in the list; dos_name
  // refuses it below, which gives path_not_found even in last place.
  for (;;) {
    const std::size_t end = path.find_first_of("\\/", from);
    names.push_back(path.substr(from, end == std::string::npos ? std::string::npos : end - from));
    if (end == std::string::npos) break;
    from = end + 1;
  }

  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& given = names[i];
    const bool last = i + 1 == names.size();
    std::string host_path;
    // These two bypass dos_name, which would refuse them for having nothing before the dot.
    if (given == "." || given == "..") {
      host_path = joined(folder, given);
    } else {
      const std::optional<std::string> name = dos_name(given);
      if (!name) return FoundFile{last && !given.empty() ? file_not_found : path_not_found, {}};
      const std::optional<std::string> entry = entry_for(folder, *name);
      if (!entry) return FoundFile{last ? file_not_found : path_not_found, {}};
      host_path = joined(folder, *entry);
    }
    struct stat status {};
    if (stat(host_path.c_str(), &status) != 0) return FoundFile{last ? file_not_found : path_not_found, {}};
    if (!last) {
      if (!S_ISDIR(status.st_mode)) return FoundFile{path_not_found, {}};
      folder = host_path;
      continue;
    }
    if (!S_ISREG(status.st_mode)) return FoundFile{access_denied, {}};
    return FoundFile{0, host_path};
  }
  return FoundFile{file_not_found, {}};
}

std::string module_host_file(const std::string& dos_path) {
  if (dos_path.empty()) return {};
  // Any error moves on to the second name, so a folder called SONG does not hide SONG.MOD.
  for (const std::string& name : {dos_path, dos_path + ".MOD"})
    if (const FoundFile found = find_host_file(name); found.error == 0) return found.host_path;
  return {};
}

}  // namespace dosrun
