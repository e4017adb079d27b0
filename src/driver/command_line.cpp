// The command line: banner, defaults, usage, options, and the module file with its header.
#include "driver/command_line.h"

#include "config/settings.h"
#include "loader/module_reader.h"
#include "platform/file_names.h"
#include "platform/std_output.h"

// Points into argv, not at a copy. parse_arguments sets it before open_module reads it.
const char* filename;
FileStream* modfile;

namespace {

// The loop stops at the first difference or at the end of `a`. If `b` ends first, its terminator
// is the difference, so neither string is read past its end.
bool same_text(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

// An option begins with '-' or '/'. A path such as "/home/me/song.mod" begins with '/' too;
// it holds a second '/', which no option does, so it names the module.
bool is_option(const char* argument) {
  // A leading '-' decides at once, even when a '/' follows. An empty argument fails both tests and
  // so counts as a file name.
  if (argument[0] == '-') return true;
  if (argument[0] != '/') return false;
  for (const char* c = argument + 1; *c != '\0'; ++c)
    if (*c == '/') return false;
  return true;
}

// The run of decimal digits at `text`, modulo 256; 0 when there is no digit.
BYTE option_number(const char* text) {
  BYTE value = 0;
  // The cast wraps at every digit: "300" goes 3, 30, then 300 - 256 = 44. Reading stops at the
  // first non-digit, so "12x" gives 12.
  for (; *text >= '0' && *text <= '9'; ++text) value = static_cast<BYTE>(value * 10 + (*text - '0'));
  return value;
}

void apply_option(const char* option) {
  BYTE* level;
  BYTE* preset;
  // Letters are case-sensitive. A lone "-" has the terminator here and falls through to the
  // return, so nothing past it is read.
  if (option[1] == 'c') {
    level = &config.ep1;
    preset = &config.ep1t;
  } else if (option[1] == 'r') {
    level = &config.ep2;
    preset = &config.ep2t;
  } else {
    return;  // any other option is ignored
  }
  if (option[2] == 't') {
    BYTE value = option_number(option + 3);
    // The test sees the wrapped number: 256 arrives as 0. Levels need no such test, since a BYTE
    // already spans 0 to 255.
    if (value > highest_preset) value = 0;
    *preset = value;
  } else {
    *level = option_number(option + 2);
  }
}

FileStream* open_with_suffix(const char* name) {
  static char longer[longest_file_name];
  const char suffix[5] = {'.', 'm', 'o', 'd', '\0'};
  DWORD length = 0;
  while (name[length] != '\0') ++length;
  // sizeof suffix is 5, terminator included, so a name that passes fits the buffer together with
  // its closing zero.
  if (length + sizeof suffix > longest_file_name) return nullptr;  // no such file can exist
  for (DWORD k = 0; k < length; ++k) longer[k] = name[k];
  for (DWORD k = 0; k < sizeof suffix; ++k) longer[length + k] = suffix[k];
  return file_open(longer);
}

}  // namespace

CommandRequest command_request(int argc, char** argv) {
  if (argc <= 1) return CommandRequest::usage;
  // Only as the sole argument; beside others, "--help" reaches apply_option, which ignores it.
  if (argc == 2 && same_text(argv[1], "--help")) return CommandRequest::usage;
  if (argc == 2 && same_text(argv[1], "--version")) return CommandRequest::version;
  return CommandRequest::run;
}

void print_version() { out_printf("Quenda v%s\n", version_string); }

void print_banner() {
  out_printf("Quenda v%s\nEMU8000 Modplayer\n", version_string);
  out_printf("by the Quenda developers\n");
}

// Must run before parse_arguments, or it would overwrite the levels and presets given as options.
void set_defaults() {
  config.ep1 = 32;
  config.ep2 = 32;
  config.ep1t = 0;
  config.ep2t = 0;
}

void print_usage() {
  out_printf("\nUsage: quenda modfile[.mod] [-ctxxx] [-rtxxx] [-cxxx] [-rxxx]");
  out_printf("\n");
  out_printf("\n   -ct[0-%d]   Effect processor 1 type", highest_preset);
  out_printf("\n");
  out_printf("\n   -c[0-255]   Effect processor 1 level");
  out_printf("\n   -r[0-255]   Effect porcessor 2 level");
  out_printf("\n");
  out_printf("\n");
}

void parse_arguments(int argc, char** argv) {
  filename = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (is_option(argv[i]))
      apply_option(argv[i]);
    else
      filename = argv[i];
  }
}

bool open_module() {
  modfile = nullptr;
  if (filename != nullptr) {
    // The name as typed comes first: "song" is tried as it stands, and "song.mod" only if that
    // fails.
    modfile = file_open(filename);
    if (modfile == nullptr) modfile = open_with_suffix(filename);
  }
  if (modfile == nullptr) {
    out_printf("\nERROR: Unable to open file.\n");
    return false;
  }
  return true;
}

// Needs open_module to have returned true, as modfile is null otherwise. Any nonzero result from
// mod_headread counts as failure.
bool read_header() {
  if (mod_headread(modfile) != 0) {
    out_printf("\nERROR: Unable to read file.\n");
    return false;
  }
  return true;
}
