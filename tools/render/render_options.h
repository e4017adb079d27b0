#pragma once
// The command line of quenda-render: its own "--" options, and the rest for the player.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace render {

// One line of a key script: from this machine frame on, a key read returns this code.
struct ScriptedKey {
  std::uint64_t frame;
  int code;
};

struct RenderOptions {
  std::vector<std::string> player_arguments;  // MODULE and the player's own options, in order
  std::string module;                         // the module name the player will take
  std::string output;                         // the sound file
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

// round(seconds x 44,100) for a decimal number of seconds; nothing for a malformed one.
std::optional<std::uint64_t> frames_for_seconds(const std::string& seconds);

// A gain in decibels from -24 to +24: an optional sign, digits, optionally a point and more
// digits; nothing for anything else.
std::optional<double> gain_for_text(const std::string& text);

// Reads a key script: lines "FRAME CODE" (a machine frame, a code 0-255 as a key read returns
// it; an extended key is two lines, 0 and its scan code), frames never going back; blank
// lines and lines starting with # are skipped. False with the reason in `error`.
bool read_key_script(const std::string& path, std::vector<ScriptedKey>& keys, std::string& error);

// Writes an 80x25 text screen as video memory holds it: for each cell from the top left, the
// character byte, then the attribute byte (4,000 bytes). False when the file cannot be written.
bool write_screen_file(const std::string& path, const std::uint8_t* cells);

// The usage text, ending with a newline.
std::string usage_text();

}  // namespace render
