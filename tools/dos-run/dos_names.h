#pragma once
// DOS file names on the host's files, as DOS finds files on a FAT disk: each name in a path is
// cut to 8.3 and upper-cased; a host file or folder is found by its name in any case, and only
// when its host name is itself a valid 8.3 name (a longer host name never is, as a FAT disk
// without long names could not hold it). The drive is C:, its root the host's root, the current
// folder the host's.
#include <cstdint>
#include <optional>
#include <string>

namespace dosrun {

// A name as DOS keeps it ("SONG.MOD"), from one name of a path as a program gives it: cut to
// eight characters and three after the dot, upper-cased; none when DOS refuses it (a character
// a name cannot hold, a wildcard, a second dot, nothing before the dot).
std::optional<std::string> dos_name(const std::string& given);

// Whether a host name is a valid 8.3 name (in any case), so that DOS could find it.
bool valid_host_name(const std::string& host);

struct FoundFile {
  std::uint16_t error = 0;  // DOS's: 2 file not found, 3 path not found, 5 access denied
  std::string host_path;    // when found
};

// Finds the host file a DOS path names, for opening it to read: a folder, a pipe or a device
// (anything but a regular file) is refused as DOS refuses a folder (access denied).
FoundFile find_host_file(const std::string& dos_path);

// The host file that the program opens for a module name, as DOS finds it: the name, else the
// name with ".MOD"; empty when DOS finds neither.
std::string module_host_file(const std::string& dos_path);

}  // namespace dosrun
