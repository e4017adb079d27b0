/*
 * Turns environment variables into a checked Settings value, or into one message line that ends
 * the program. parse_settings looks only at the text of the values, check_settings_against_module
 * then compares the output names with the module the player would open, and check_settings_files
 * last tries whether the outputs can be created. read_settings_or_exit runs them in that order and
 * goes on only while there is no error, because the parsed settings exist only after a parse
 * without one.
 */
#include "host/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "host/output_clash.h"
#include "host/pending_file.h"
#include "host/shown_text.h"

namespace host {
namespace {

// At this base the third port group starts at 0xF7FF + 0x800 = 0xFFFF, the last 16-bit port
// number.
constexpr std::uint32_t highest_chip_base = 0xF7FF;

// The ports the chip occupies in its standard layout: three groups of two 16-bit ports.
constexpr WORD chip_port_groups[] = {0x000, 0x400, 0x800};
// Counted in byte addresses: two 16-bit ports take four.
constexpr WORD chip_group_width = 4;

// Ports of the machine's own devices that the chip must stay clear of.
struct PortRange {
  WORD first;
  // Inclusive: {0x40, 0x43} covers four ports.
  WORD last;
};
// clang-format off
constexpr PortRange reserved_ports[] = {
    {0x20, 0x21},  // master interrupt controller
    {0x40, 0x43},  // interval timer
    {0xA0, 0xA1},  // slave interrupt controller
};
// clang-format on

constexpr std::uint32_t dram_sizes_kb[] = {0, 512, 1024, 2048, 4096, 8192, 12288, 28672};

// The limit and the port ranges named here repeat highest_chip_base and reserved_ports, so a
// change to either must be made in this text too.
const char* const blaster_values =
    "it takes an E field with the EMU8000 base address in hex, up to F7FF, whose ports keep clear "
    "of the timer (40-43) and the interrupt controllers (20-21, A0-A1), e.g. \"A220 I5 D1 H5 P330 "
    "E620 T6\"; without an E field the machine has no EMU8000";
// Where the player looks for the card, in its order; a chip elsewhere is not found.
constexpr WORD player_candidate_bases[] = {0x620, 0x640, 0x660, 0x680, 0x6A0, 0x6C0, 0x6E0, 0x700};
// The same bases as player_candidate_bases, in words for the notice; the two must agree.
const char* const probed_fields = "E620, E640, E660, E680, E6A0, E6C0, E6E0 and E700";

// Lists dram_sizes_kb for the message; a size added there belongs here too.
const char* const dram_values = "it takes 0, 512, 1024, 2048, 4096, 8192, 12288 or 28672 (kilobytes)";
const char* const audio_values = "it takes auto or none";
const char* const loops_values =
    "it takes a whole number from 1 to 1000000 (the run ends after the song has played that often)";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Gives -1 for any other character, which read_blaster takes as a bad E field.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Tests each of the twelve port addresses, not just the base: base 0x3E is refused because its
// first group covers 0x3E to 0x41 and reaches the timer at 0x40, while 0x3C ends at 0x3F and
// passes.
bool chip_overlaps_devices(std::uint32_t base) {
  for (WORD group : chip_port_groups)
    for (WORD offset = 0; offset < chip_group_width; ++offset) {
      const auto port = static_cast<WORD>(base + group + offset);
      for (const PortRange& range : reserved_ports)
        if (port >= range.first && port <= range.last) return true;
    }
  return false;
}

// Built up in steps: GCC 12 warns falsely (-Wrestrict) on a literal + a temporary string.
std::string quoted(const char* text) {
  std::string result(1, '"');
  result += shown(text);
  result += '"';
  return result;
}

// Why the player will say "EMU8000 not detected!" with these settings; empty when it finds the card.
std::string chip_notice(const char* blaster, const Settings& settings) {
  // Without BLASTER nothing was read, so the chip settings keep their defaults and there is
  // nothing to report.
  if (blaster == nullptr) return {};
  // Relies on read_blaster having filled in the settings first.
  if (!settings.has_chip)
    return "BLASTER=" + quoted(blaster) +
           " has no E field, so the machine has no EMU8000; the player looks for one at " + probed_fields;
  for (WORD base : player_candidate_bases)
    if (base == settings.chip_base) return {};
  // Room enough: the letter, at most four hex digits of a 16-bit base and the terminating zero
  // make six.
  char field[8];
  std::snprintf(field, sizeof field, "E%X", unsigned{settings.chip_base});
  return "BLASTER=" + quoted(blaster) + " puts the EMU8000 at " + field +
         ", where the player does not look: it looks at " + probed_fields;
}

// Reads BLASTER's E field into the settings; false for a bad value.
bool read_blaster(const char* text, Settings& settings) {
  const char* p = text;
  while (*p != '\0') {
    while (is_blank(*p)) ++p;
    if (*p == '\0') break;
    // The field is the text from here up to p, which the next loop moves to the following blank or
    // the end.
    const char* field = p;
    while (*p != '\0' && !is_blank(*p)) ++p;
    if (*field != 'E' && *field != 'e') continue;
    std::uint32_t value = 0;
    const char* digit = field + 1;
    // A lone "E" has no digits and is refused, not read as base 0.
    if (digit == p) return false;
    for (; digit != p; ++digit) {
      const int v = hex_digit(*digit);
      if (v < 0) return false;
      value = value * 16 + static_cast<std::uint32_t>(v);
      // Tested after each digit, so the value cannot overflow however long the field is; leading
      // zeros do no harm. "E620" goes through 0x6, 0x62 and 0x620.
      if (value > highest_chip_base) return false;
    }
    if (chip_overlaps_devices(value)) return false;
    // The settings are touched only once the base has passed every test. The first E field
    // decides; a later one is not read.
    settings.has_chip = true;
    settings.chip_base = static_cast<WORD>(value);
    return true;
  }
  // A BLASTER without an E field, even an empty one, is valid and means a machine without the
  // chip.
  settings.has_chip = false;
  return true;
}

// A whole number of decimal digits only, at most `most`.
bool read_decimal(const char* text, std::uint32_t most, std::uint32_t& value) {
  if (*text == '\0') return false;
  std::uint32_t number = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    number = number * 10 + static_cast<std::uint32_t>(*p - '0');
    // Checked at each digit, which keeps the product small: with a limit of 1000000 the number can
    // reach at most 10000009 before it is refused. The caller's value is written only on success.
    if (number > most) return false;
  }
  value = number;
  return true;
}

bool read_dram(const char* text, std::uint32_t& kb) {
  std::uint32_t value = 0;
  // The limit here only bounds the number; the table decides. "1000" is read without trouble and
  // then refused, as no such size is listed.
  if (!read_decimal(text, 1000000, value)) return false;
  for (std::uint32_t size : dram_sizes_kb)
    if (size == value) {
      kb = value;
      return true;
    }
  return false;
}

// Checks that a file of this name can be written, without leaving anything behind. Returns an
// empty string, or the reason it cannot. `beside`: the file is written under a temporary
// name in its directory, which must then take a new file even when the file exists.
std::string creation_problem(const std::string& path, bool beside) {
  if (path.empty()) return "an empty name";
  struct stat info {};
  // stat() follows links, so a link is judged by what it leads to. When it fails, as for a file
  // not there yet, the directory is tried below.
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return "a directory";
    if (beside && !S_ISREG(info.st_mode) && !S_ISCHR(info.st_mode)) return "not a regular file";
    if (::access(path.c_str(), W_OK) != 0) return std::strerror(errno);
    // A file written in place needs no new directory entry, so write access to it is enough.
    if (!beside) return {};
  }
  const std::size_t slash = path.rfind('/');
  // "out.wav" gives ".", "/out.wav" gives "/" and "a/out.wav" gives "a".
  const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string probe = directory + "/.quenda-probe-" + std::to_string(::getpid());
  // O_EXCL refuses a name that exists, so the unlink below removes only the file made here.
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  ::unlink(probe.c_str());
  return {};
}

}  // namespace

// Stops at the first bad value with its message and leaves result.settings empty; it is set only
// at the end. A variable that is not set keeps the default in Settings.
SettingsResult parse_settings(EnvLookup lookup) {
  SettingsResult result;
  Settings settings;
  if (const char* blaster = lookup("BLASTER"); blaster != nullptr && !read_blaster(blaster, settings)) {
    result.error = "BLASTER=" + quoted(blaster) + " is not a valid card configuration: " + blaster_values;
    return result;
  }
  settings.notice = chip_notice(lookup("BLASTER"), settings);
  if (const char* dram = lookup("QUENDA_DRAM"); dram != nullptr && !read_dram(dram, settings.dram_kb)) {
    result.error = "QUENDA_DRAM=" + quoted(dram) + " is not a sound memory size: " + dram_values;
    return result;
  }
  if (const char* audio = lookup("QUENDA_AUDIO"); audio != nullptr) {
    if (std::strcmp(audio, "auto") == 0) {
      settings.audio = Settings::Audio::automatic;
    } else if (std::strcmp(audio, "none") == 0) {
      settings.audio = Settings::Audio::none;
    } else {
      result.error = "QUENDA_AUDIO=" + quoted(audio) + " is not an audio choice: " + audio_values;
      return result;
    }
  }
  if (const char* wav = lookup("QUENDA_WAV"); wav != nullptr) {
    // Set but empty is an error here, not the same as unset.
    if (*wav == '\0') {
      result.error = "QUENDA_WAV=\"\" names no file: it takes the name of a WAV file to write";
      return result;
    }
    settings.wav_path = wav;
  }
  if (const char* trace = lookup("QUENDA_PORT_TRACE"); trace != nullptr) {
    if (*trace == '\0') {
      result.error = "QUENDA_PORT_TRACE=\"\" names no file: it takes the name of a file to write the port trace to";
      return result;
    }
    settings.trace_path = trace;
  }
  if (const char* loops = lookup("QUENDA_LOOPS"); loops != nullptr) {
    const std::optional<std::uint32_t> plays = plays_for_text(loops);
    if (!plays) {
      result.error = "QUENDA_LOOPS=" + quoted(loops) + " is not a number of plays: " + loops_values;
      return result;
    }
    settings.loops = *plays;
  }
  result.settings = settings;
  return result;
}

// The sound file is tried as one written beside its final name, the trace as one opened in place,
// which is how PortTrace::open treats it.
std::string check_settings_files(const Settings& settings) {
  if (!settings.wav_path.empty()) {
    if (const std::string problem = creation_problem(settings.wav_path, true); !problem.empty())
      return "QUENDA_WAV=" + quoted(settings.wav_path.c_str()) + " cannot be created (" + problem +
             "): it takes the name of a WAV file to write";
  }
  if (!settings.trace_path.empty()) {
    if (const std::string problem = creation_problem(settings.trace_path, false); !problem.empty())
      return "QUENDA_PORT_TRACE=" + quoted(settings.trace_path.c_str()) + " cannot be created (" + problem +
             "): it takes the name of a file to write the port trace to";
  }
  return {};
}

// Zero plays are refused here because read_decimal lets 0 through; "007" gives 7.
std::optional<std::uint32_t> plays_for_text(const char* text) {
  std::uint32_t value = 0;
  if (!read_decimal(text, most_plays, value) || value == 0) return std::nullopt;
  return value;
}

bool is_player_option(const std::string& argument) {
  if (argument.empty()) return false;
  if (argument[0] == '-') return true;
  // A second slash marks a path: "/music/a.mod" is a file name, "/x" an option.
  return argument[0] == '/' && argument.find('/', 1) == std::string::npos;
}

// The last argument that is no option wins; the result is empty when there is none.
std::string module_argument(const std::vector<std::string>& arguments) {
  std::string module;
  for (const std::string& argument : arguments)
    if (!is_player_option(argument)) module = argument;
  return module;
}

// Tries the name as given before the one with ".mod" added. If "song" is a directory and
// "song.mod" a file, the result is "song.mod"; if neither is a regular file, it is empty.
std::string file_the_player_opens(const std::string& name) {
  if (name.empty()) return {};
  for (const std::string& path : {name, name + ".mod"}) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return path;
  }
  return {};
}

std::string check_settings_against_module(const Settings& settings, const std::string& module) {
  // An empty module name stands for no input in this run, as RunFile defines it.
  const std::vector<RunFile> inputs{{"", "the module", module}};
  const std::vector<RunFile> outputs = settings_outputs(settings);
  const std::optional<FileClash> clash = first_clash(inputs, outputs);
  if (!clash) return {};
  const RunFile& output = outputs[clash->output];
  const bool wav = output.source == "QUENDA_WAV";
  const std::string named = output.source + "=" + quoted(output.path.c_str());
  // This flag tells which list clash->other indexes: the inputs here, the outputs below.
  if (clash->other_is_input)
    return named + " is the module itself: it takes the name of " +
           (wav ? "a WAV file to write" : "a file to write the port trace to");
  return named + " is the file of " + outputs[clash->other].source + " too: it takes the name of a file of its own " +
         (wav ? "to write the WAV to" : "to write the port trace to");
}

Settings read_settings_or_exit(const char* module_name) {
  SettingsResult result = parse_settings([](const char* name) -> const char* { return std::getenv(name); });
  // The settings may be read only when parsing left no error, hence the test before each check.
  if (result.error.empty())
    result.error = check_settings_against_module(*result.settings,
                                                 file_the_player_opens(module_name != nullptr ? module_name : ""));
  if (result.error.empty()) result.error = check_settings_files(*result.settings);
  if (!result.error.empty()) {
    std::fprintf(stderr, "%s\n", result.error.c_str());
    std::exit(2);
  }
  // A notice is no error: it is printed and the run goes on.
  if (!result.settings->notice.empty()) std::fprintf(stderr, "%s\n", result.settings->notice.c_str());
  return *result.settings;
}

}  // namespace host
