#include "render_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/output_clash.h"
#include "host/shown_text.h"
#include "host/sound_format.h"

namespace render {
namespace {

// Why the player cannot open this module name (nor the name with ".mod").
std::string open_problem(const std::string& name) {
  // Not blocking: a pipe with no writer would hold the open until one came.
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  struct stat info {};
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  ::close(fd);
  return regular ? std::string() : "not a regular file";
}

}  // namespace

void render_message(const char* program, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", program, host::shown(text).c_str());
}

bool to_standard_output(const RenderOptions& options) { return options.output == "-"; }

int check_render_files(const RenderOptions& options, const host::Settings& settings, const char* program) {
  const std::string module = host::file_the_player_opens(options.module);
  // With no file to open, the reason the name itself does not open says the most.
  std::string problem = open_problem(module.empty() ? options.module : module);
  if (module.empty() && problem.empty()) problem = "no such module file";
  if (!problem.empty()) {
    render_message(program, "cannot open the module " + options.module + ": " + problem);
    return 1;
  }
  const bool streamed = to_standard_output(options);
  if (streamed && ::isatty(STDOUT_FILENO) != 0) {
    render_message(program, "cannot write the sound to standard output: it is a terminal");
    return 1;
  }
  const std::vector<host::RunFile> inputs{{"", "the module", module}, {"", "the key script", options.keys}};
  std::vector<host::RunFile> outputs{{"--output", "the sound file", options.output}};
  if (streamed) outputs[0] = {"--output", "the sound file", "standard output", STDOUT_FILENO};
  outputs.push_back({"--trace", "the tick timeline", options.trace});
  outputs.push_back({"--screen", "the screen file", options.screen});
  if (const std::string clash = host::check_run_files(inputs, outputs, settings); !clash.empty()) {
    render_message(program, clash);
    return 1;
  }
  if (streamed) return 0;  // a stream of unknown length: WAV, and no limit
  if (const int format = host::sound_format_for_name(options.output); format == 0) {
    render_message(program, "cannot write " + options.output + ": " + host::unknown_kind_reason(options.output));
    return 1;
  } else if (options.frames && *options.frames > host::most_frames_of(format)) {
    render_message(program,
                   "cannot write " + options.output + ": " + host::too_long_reason(host::most_frames_of(format)));
    return 1;
  }
  return 0;
}

}  // namespace render
