// quenda-dos-run: runs the DOS executable on the emulated PC and card, offline.
//   quenda-dos-run [--seconds S] [--keys FILE] [--report] [--cpu 286] EXECUTABLE [ARGUMENTS...]
// The machine's settings come from the environment as quenda's do (BLASTER, QUENDA_DRAM,
// QUENDA_PORT_TRACE, QUENDA_WAV). The exit status is the program's; 2 for a bad command line
// or setting, 3 when the image cannot run.
#include <cstdio>
#include <memory>
#include <string>

#include "dos_machine.h"
#include "host/machine.h"
#include "host/port_trace.h"
#include "host/settings.h"
#include "host/shown_text.h"
#include "host/wav_capture.h"
#include "key_script.h"
#include "run_length.h"

namespace {

constexpr const char* usage =
    "Usage: quenda-dos-run [--seconds S] [--keys FILE] [--screen FILE] [--report] [--cpu 286] EXECUTABLE "
    "[ARGUMENTS...]\n"
    "  --seconds S   end the run S seconds after the player's start, as quenda-render does\n"
    "  --keys FILE   lines \"FRAME CODE\": the code a key read returns, from that machine frame on\n"
    "                (an extended key: two lines of one frame, 0 and its scan code)\n"
    "  --screen FILE with --seconds: the text screen at the end, as video memory holds it\n"
    "  --report      the image's size and the conventional memory used, on stderr\n"
    "  --cpu 286     the CPU answers as an 80286: no FLAGS bits 12-15, no 32-bit instructions\n";

int bad(const std::string& reason) {
  std::fprintf(stderr, "quenda-dos-run: %s\n%s", reason.c_str(), usage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  dosrun::RunOptions options;
  bool report_wanted = false;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--seconds" || arg == "--keys" || arg == "--screen") {
      if (i + 1 >= argc) return bad(arg + " takes a value");
      const std::string value = argv[++i];
      if (arg == "--seconds") {
        options.frames = offline::frames_for_seconds(value);
        if (!options.frames) return bad("--seconds takes a decimal number of seconds, not \"" + value + "\"");
      } else if (arg == "--screen") {
        options.screen = value;
      } else {
        std::string error;
        if (!offline::read_key_script(value, options.keys, error)) return bad(error);
      }
    } else if (arg == "--cpu") {
      if (i + 1 >= argc || std::string(argv[i + 1]) != "286") return bad("--cpu takes 286");
      ++i;
      options.cpu_286 = true;
    } else if (arg == "--report") {
      report_wanted = true;
    } else if (arg == "--help") {
      std::fputs(usage, stdout);
      return 0;
    } else if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      return bad("unknown option " + arg);
    } else {
      break;
    }
  }
  if (i >= argc) return bad("no executable named");
  if (!options.screen.empty() && !options.frames) return bad("--screen needs --seconds");
  options.image = argv[i++];
  for (; i < argc; ++i) options.arguments.emplace_back(argv[i]);

  const host::Settings settings = host::read_settings_or_exit();
  std::string error;
  std::unique_ptr<host::PortTrace> trace;
  if (!settings.trace_path.empty()) {
    trace = host::PortTrace::open(settings.trace_path, error);
    if (!trace) {
      std::fprintf(stderr, "quenda-dos-run: QUENDA_PORT_TRACE: %s\n", error.c_str());
      return 2;
    }
  }
  int status = 0;
  {
    host::Machine machine(settings);
    std::unique_ptr<host::WavCapture> wav;
    if (!settings.wav_path.empty()) {
      wav = host::WavCapture::start(machine, settings.wav_path, error);
      if (!wav) {
        std::fprintf(stderr, "quenda-dos-run: QUENDA_WAV: %s\n", error.c_str());
        return 2;
      }
    }
    dosrun::RunReport report;
    {
      dosrun::DosMachine dos(machine, options);
      if (!dos.run(report, error)) {
        std::fflush(stdout);
        std::fprintf(stderr, "quenda-dos-run: %s\n", error.c_str());
        return 3;
      }
    }
    std::fflush(stdout);
    status = report.status;
    if (report_wanted)
      std::fprintf(stderr, "quenda-dos-run: image %u bytes; conventional memory held at most %u bytes (%u KB)\n",
                   report.image_bytes, report.peak_paragraphs * 16, report.peak_paragraphs * 16 / 1024);
    if (wav && !wav->finish(error)) {
      std::fprintf(stderr, "quenda-dos-run: QUENDA_WAV: %s\n", error.c_str());
      if (status == 0) status = 1;
    }
  }
  if (trace && !trace->finish(error)) {
    std::fprintf(stderr, "quenda-dos-run: QUENDA_PORT_TRACE: cannot write %s: %s\n",
                 host::shown(settings.trace_path).c_str(), error.c_str());
    if (status == 0) status = 1;
  }
  return status;
}
