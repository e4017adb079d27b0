#pragma once
// The command line of quenda-render: its own "--" options, and the rest for the player.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "key_script.h"

namespace render {

using offline::ScriptedKey;

struct RenderOptions {
  std::vector<std::string> player_arguments;  // MODULE and the player's own options, in order
  std::string module;                         // the module name the player will take
  std::string output;                         // the sound file; "-": standard output, as WAV
  std::optional<std::uint64_t> frames;        // --seconds, as frames
  std::uint32_t loops = 1;
  std::string trace;                       // empty: no tick timeline
  std::string keys;                        // empty: no key script; else a file of lines FRAME CODE (with --seconds)
  std::vector<ScriptedKey> scripted_keys;  // read from `keys` before the render
  std::string screen;                      // empty: none; else the text screen at the end frame goes there
  bool quiet = false;
  double gain_db = 0;  // --gain: applied to the sound file's 16-bit samples
};

struct ParsedCommandLine {
  enum class Action { render, help, version, bad } action = Action::render;
  RenderOptions options;
  std::string reason;  // for a bad command line: one line, without a newline
};

ParsedCommandLine parse_command_line(int argc, const char* const* argv);

// The module's path with its extension, if any, replaced by ".wav".
std::string default_output_name(const std::string& module);

// A gain in decibels from -24 to +24: an optional sign, digits, optionally a point and more
// digits; nothing for anything else.
std::optional<double> gain_for_text(const std::string& text);

// The usage text, ending with a newline.
std::string usage_text();

}  // namespace render
