/*
 * Turns the argument vector into one result: an action plus the options a render needs, or a
 * one-line reason why it cannot run. One pass over the arguments sorts them into the render's own
 * options and those handed on to the player, and rules that join several options wait until the
 * pass is over, so their order does not matter. The two text helpers stand alone: one reads a
 * gain, the other derives the sound file's name from the module's once that is final. Nothing here
 * opens a file or prints.
 */
#include "render_options.h"

#include "host/settings.h"
#include "run_length.h"

namespace render {
namespace {

// The usage text and the --gain message spell this limit out as 24, so all three change together.
constexpr double most_gain_db = 24;

}  // namespace

std::string usage_text() {
  return "Usage: quenda-render MODULE [player options] [--output FILE] [--seconds S] [--loops N] [--trace FILE]\n"
         "                     [--gain DB] [--keys FILE] [--screen FILE] [--quiet] [--]\n"
         "\n"
         "Plays MODULE on the emulated card and writes what it plays to a sound file.\n"
         "  player options  -cN -rN -ctN -rtN (also with /), as for quenda\n"
         "  --output FILE   the sound file; .wav, .rf64, .flac, .ogg or .mp3 by its extension\n"
         "                  (default: MODULE with .wav); - writes WAV to standard output\n"
         "  --seconds S     write S seconds of sound (more than 0), from the player's start\n"
         "  --loops N       without --seconds: write until the song has played N times (default 1)\n"
         "  --trace FILE    write the tick timeline to FILE as CSV\n"
         "  --gain DB       raise or lower the sound file's level by DB decibels, -24 to 24 (default 0);\n"
         "                  samples beyond the 16-bit range are held at its limits\n"
         "  --keys FILE     with --seconds: the player's control loop runs and takes its keys from FILE,\n"
         "                  lines FRAME CODE (the code a key read returns from that machine frame on)\n"
         "  --screen FILE   with --seconds: the text screen at the end, as video memory holds it\n"
         "  --quiet         print error messages only\n"
         "  --help          print this text\n"
         "  --version       print the version\n"
         "  --              the arguments after it are the module and the player's options\n";
}

// Digits gather in one whole number while `scale` follows the decimal point: "-1.5" gives value
// 15, scale 0.1 and so -1.5. Both ".5" and "5." pass, while an empty text, a lone sign, an
// exponent or a space gives nothing.
std::optional<double> gain_for_text(const std::string& text) {
  const bool negative = !text.empty() && text[0] == '-';
  std::size_t at = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
  // Read by hand rather than by strtod, whose decimal point follows the locale.
  double value = 0;
  double scale = 1;
  std::size_t digits = 0;
  bool point = false;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c >= '0' && c <= '9') {
      // Leading and trailing zeros count too. Twelve digits keep `value` below 10^12, which a
      // double holds exactly.
      if (++digits > 12) return std::nullopt;
      if (point) scale /= 10;
      value = value * 10 + (c - '0');
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  // Catches "", "-" and ".", which get through the loop without a digit.
  if (digits == 0) return std::nullopt;
  const double db = (negative ? -value : value) * scale;
  if (db < -most_gain_db || db > most_gain_db) return std::nullopt;
  return db;
}

std::string default_output_name(const std::string& module) {
  const std::size_t slash = module.rfind('/');
  // A dot in a directory's name lies before this point and is not taken for an extension:
  // "a.b/tune" becomes "a.b/tune.wav", while "a/tune.mod" becomes "a/tune.wav".
  const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = module.rfind('.');
  // A dot that starts the name (".song") marks a hidden file, not an extension.
  if (dot != std::string::npos && dot > name_start) return module.substr(0, dot) + ".wav";
  return module + ".wav";
}

// The first error ends the parse, as do --help and --version, so a mistake after either goes
// unnoticed. When an option is repeated, the last value counts.
ParsedCommandLine parse_command_line(int argc, const char* const* argv) {
  ParsedCommandLine parsed;
  RenderOptions& options = parsed.options;
  bool output_given = false;
  auto bad = [&parsed](std::string reason) {
    parsed.action = ParsedCommandLine::Action::bad;
    parsed.reason = std::move(reason);
    return parsed;
  };
  bool loops_given = false;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--" && !options_ended) {
      options_ended = true;
      continue;
    }
    // Arguments with a single dash also go to the player, in their given order. The "--" itself is
    // not passed on, but a second one is.
    if (options_ended || argument.rfind("--", 0) != 0) {
      options.player_arguments.push_back(argument);
      // With several names the last one wins, though all of them stay in the player's arguments.
      if (!host::is_player_option(argument)) options.module = argument;
      continue;
    }
    std::string name = argument;
    std::optional<std::string> value;
    // Only the first "=" splits, so "--output=a=b" names the file "a=b". "--output=" yields an
    // empty value, not a missing one, and does not use up the next argument.
    if (const std::size_t equals = argument.find('='); equals != std::string::npos) {
      name = argument.substr(0, equals);
      value = argument.substr(equals + 1);
    }
    const bool takes_value = name == "--output" || name == "--seconds" || name == "--loops" || name == "--trace" ||
                             name == "--gain" || name == "--keys" || name == "--screen";
    if (!takes_value) {
      if (value) return bad(name + " takes no value");
      if (name == "--help") {
        parsed.action = ParsedCommandLine::Action::help;
        return parsed;
      }
      if (name == "--version") {
        parsed.action = ParsedCommandLine::Action::version;
        return parsed;
      }
      if (name == "--quiet") {
        options.quiet = true;
        continue;
      }
      return bad("unknown option " + argument);
    }
    if (!value) {
      if (i + 1 >= argc) return bad(name + " needs a value");
      // The next argument is taken whatever it looks like, which lets "--gain -3" work.
      value = argv[++i];
    }
    if (name == "--output") {
      if (value->empty()) return bad("--output needs a file name");
      options.output = *value;
      output_given = true;
    } else if (name == "--trace") {
      if (value->empty()) return bad("--trace needs a file name");
      options.trace = *value;
    } else if (name == "--gain") {
      const std::optional<double> gain = gain_for_text(*value);
      if (!gain) return bad("--gain takes a number of decibels from -24 to 24, not \"" + *value + "\"");
      options.gain_db = *gain;
    } else if (name == "--screen") {
      if (value->empty()) return bad("--screen needs a file name");
      options.screen = *value;
    } else if (name == "--keys") {
      if (value->empty()) return bad("--keys needs a file name");
      options.keys = *value;
    } else if (name == "--seconds") {
      options.frames = offline::frames_for_seconds(*value);
      if (!options.frames) return bad("--seconds takes a decimal number of seconds, not \"" + *value + "\"");
      // Nothing to write is a mistake, not a request for an empty file.
      if (*options.frames == 0) return bad("--seconds takes more than 0 seconds (at least one frame, 1/44100 s)");
    } else {
      // Only --loops is left here: a name added to `takes_value` needs a branch of its own above,
      // or it would be read as a play count.
      const std::optional<std::uint32_t> loops = host::plays_for_text(value->c_str());
      if (!loops)
        return bad("--loops takes a whole number from 1 to " + std::to_string(host::most_plays) + ", not \"" + *value +
                   "\"");
      options.loops = *loops;
      loops_given = true;
    }
  }
  if (options.module.empty()) return bad("no MODULE given");
  // `loops` is 1 by default, so the flag is what tells an explicit "--loops 1" from none.
  if (loops_given && options.frames) return bad("--loops and --seconds each set the length: give one of them");
  // The session runs the key script and writes the screen at an end frame known in advance, which
  // only --seconds provides.
  if (!options.keys.empty() && !options.frames) return bad("--keys needs --seconds");
  if (!options.screen.empty() && !options.frames) return bad("--screen needs --seconds");
  if (!output_given) options.output = default_output_name(options.module);
  return parsed;
}

}  // namespace render
