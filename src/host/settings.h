#pragma once
// The settings of the emulated machine, read from the environment before anything else runs.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/types.h"

namespace host {

struct Settings {
  bool has_chip = true;
  WORD chip_base = 0x620;
  std::uint32_t dram_kb = 28672;
  enum class Audio { automatic, none } audio = Audio::automatic;
  std::string wav_path;    // empty: no sound file
  std::string trace_path;  // empty: no port trace
};

// Looks up one environment variable; nullptr when unset.
using EnvLookup = const char* (*)(const char* name);

// The outcome of reading the settings: either the settings, or the one line that names the
// bad variable and the values it takes (without a newline).
struct SettingsResult {
  std::optional<Settings> settings;
  std::string error;
};

// Reads BLASTER, QUENDA_DRAM, QUENDA_AUDIO, QUENDA_WAV and QUENDA_PORT_TRACE.
// Does not touch any file.
SettingsResult parse_settings(EnvLookup lookup);

// Checks that the files the settings name can be created; an empty string when they can, else
// the one line naming the variable. Leaves nothing behind.
std::string check_settings_files(const Settings& settings);

// Reads the settings from the process environment and checks that the files they name can be
// created. On a bad value, writes the one line to stderr and exits with status 2.
Settings read_settings_or_exit();

}  // namespace host
