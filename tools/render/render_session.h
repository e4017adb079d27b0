#pragma once
// A whole render: the program's run on the emulated machine, offline, with what the card plays
// from the player's start written to the sound file, until the song has played its passes or
// the seconds asked for are written.
#include <cstdint>

#include "host/settings.h"
#include "render_options.h"

namespace render {

// What a finished render did (for the tests and the report).
struct RenderSummary {
  int status = 0;                 // the process's exit status
  std::uint64_t first_frame = 0;  // the machine's frame that became the file's first
  std::uint64_t frames = 0;       // frames in the file
  int passes = 0;                 // passes begun
};

// Runs the render; messages go to stderr. The status is 0, 1 after an error message, 2 for a
// file of the settings that cannot be created, 128 + n after signal n.
RenderSummary run_render(const RenderOptions& options, const host::Settings& settings, const char* program);

// The whole process: command line, settings, render. Returns the exit status.
int render_main(int argc, char** argv);

}  // namespace render
