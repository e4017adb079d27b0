#pragma once
// The front of a run: banner, settings defaults, usage text, the command line, and the opening
// of the module file with the reading of its header.
#include "platform/file_stream.h"
#include "platform/types.h"

// The module file name from the command line (the last argument that is no option); null when
// none was given.
extern const char* filename;
// The open module file; null until open_module succeeds.
extern FileStream* modfile;

// What a command line asks for before anything else is done.
enum class CommandRequest {
  usage,    // no argument, or "--help" alone: banner and usage text
  version,  // "--version" alone: the banner's first line
  run,      // play the module
};

CommandRequest command_request(int argc, char** argv);

void print_banner();
void print_version();
void set_defaults();
void print_usage();

// Applies the options to config and takes the file name, left to right.
void parse_arguments(int argc, char** argv);

// Opens `filename`, else `filename` with ".mod" appended; prints the open error and returns
// false when neither opens (or no name was given).
bool open_module();

// Reads the header of the open module; prints the read error and returns false when the file
// is no module the player can play.
bool read_header();
