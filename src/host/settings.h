#pragma once
// The settings of the emulated machine, read from the environment before anything else runs.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace host {

struct Settings {
  bool has_chip = true;
  WORD chip_base = 0x620;
  std::uint32_t dram_kb = 28672;
  enum class Audio { automatic, none } audio = Audio::automatic;
  std::string wav_path;     // empty: no sound file
  std::string trace_path;   // empty: no port trace
  std::uint32_t loops = 0;  // QUENDA_LOOPS: the run ends after the song has played this often (0: never)
  // A line for stderr on a machine the player will not find a card in (BLASTER without an
  // E field, or one the player does not look at); empty: none.
  std::string notice;
};

// Looks up one environment variable; nullptr when unset.
using EnvLookup = const char* (*)(const char* name);

// The outcome of reading the settings: either the settings, or the one line that names the
// bad variable and the values it takes (without a newline).
struct SettingsResult {
  std::optional<Settings> settings;
  std::string error;
};

// Reads BLASTER, QUENDA_DRAM, QUENDA_AUDIO, QUENDA_WAV, QUENDA_PORT_TRACE and QUENDA_LOOPS.
// Does not touch any file.
SettingsResult parse_settings(EnvLookup lookup);

// Checks that the files the settings name can be created; an empty string when they can, else
// the one line naming the variable. Leaves nothing behind.
std::string check_settings_files(const Settings& settings);

// A number of plays of the song, as QUENDA_LOOPS and quenda-render's --loops take it: a whole
// number from 1 to most_plays, in decimal digits only; none for anything else.
inline constexpr std::uint32_t most_plays = 1000000;
std::optional<std::uint32_t> plays_for_text(const char* text);

// Whether the player takes this argument as an option: it begins with '-', or with '/' and
// holds no second '/' (a path such as "/home/me/song.mod" names the module).
bool is_player_option(const std::string& argument);

// The module name among the player's arguments: the last one that is not an option; empty
// when there is none.
std::string module_argument(const std::vector<std::string>& arguments);

// The file the player opens for this module name: the name, else the name with ".mod", when
// it is a regular file; empty when neither is.
std::string file_the_player_opens(const std::string& name);

// Checks that no file the settings name is the module file (the same device and inode, by
// whatever name), and that QUENDA_WAV and QUENDA_PORT_TRACE are not one file: writing it
// would destroy the module or the other output. An empty string, or the one line.
std::string check_settings_against_module(const Settings& settings, const std::string& module);

// Reads the settings from the process environment and checks that the files they name can be
// created, that neither is the other, and that none of them is the module the player will open
// for `module_name` (null: no module). On a bad value, writes the one line to stderr and exits with status 2. A notice
// goes to stderr too.
Settings read_settings_or_exit(const char* module_name = nullptr);

}  // namespace host
