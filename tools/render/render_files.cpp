#include "render_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/pending_file.h"
#include "host/settings.h"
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

int check_render_files(const RenderOptions& options, const char* program) {
  const std::string module = host::file_the_player_opens(options.module);
  // With no file to open, the reason the name itself does not open says the most.
  std::string problem = open_problem(module.empty() ? options.module : module);
  if (module.empty() && problem.empty()) problem = "no such module file";
  if (!problem.empty()) {
    render_message(program, "cannot open the module " + options.module + ": " + problem);
    return 1;
  }
  for (const std::string* output : {&options.output, &options.trace}) {
    if (!output->empty() && host::same_file(*output, module)) {
      render_message(program, "cannot write " + *output + ": it is the module");
      return 1;
    }
  }
  std::string output_name;
  std::string trace_name;
  if (!options.trace.empty() && host::follow_links(options.output, output_name) &&
      host::follow_links(options.trace, trace_name) &&
      (output_name == trace_name || host::same_file(options.output, options.trace))) {
    render_message(program, "cannot write " + options.trace + ": it is the sound file too");
    return 1;
  }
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
