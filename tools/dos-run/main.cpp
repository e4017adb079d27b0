// quenda-dos-run: runs the DOS executable on the emulated PC and card, offline.
//   quenda-dos-run [--seconds S] [--keys FILE] [--screen FILE] [--strict] [--memory KB] [--report]
//                  [--cpu 286] EXECUTABLE [ARGUMENTS...]
// The machine's settings come from the environment as quenda's do (BLASTER, QUENDA_DRAM,
// QUENDA_PORT_TRACE, QUENDA_WAV). The exit status is the program's; 2 for a bad command line
// or setting, 3 when the image cannot run or the run fails; 128 + the signal's number after
// SIGINT, SIGTERM or SIGHUP, which end the run in order.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "cpu.h"
#include "dos_machine.h"
#include "dos_names.h"
#include "host/fatal_ending.h"
#include "host/machine.h"
#include "host/output_clash.h"
#include "host/port_trace.h"
#include "host/settings.h"
#include "host/shown_text.h"
#include "host/standard_descriptors.h"
#include "host/wav_capture.h"
#include "key_script.h"
#include "pc/break_signal.h"
#include "run_length.h"
#include "screen_dump.h"

namespace {

constexpr const char* usage =
    "Usage: quenda-dos-run [--seconds S] [--keys FILE] [--screen FILE] [--strict] [--memory KB] [--report]\n"
    "                      [--cpu 286] EXECUTABLE [ARGUMENTS...]\n"
    "  --seconds S   end the run S seconds after the player's start, as quenda-render does\n"
    "  --keys FILE   lines \"FRAME CODE\": the code a key read returns, from that machine frame on\n"
    "                (an extended key: two lines of one frame, 0 and its scan code)\n"
    "  --screen FILE with --seconds: the text screen at the end, as video memory holds it\n"
    "  --strict      fail the run (status 3) on a write outside the program's memory, an\n"
    "                instruction a 386 lacks, or a BIOS or DOS call inside its IRQ 0 entry\n"
    "  --memory KB   conventional memory free for the program (1 to 635; default 592)\n"
    "  --report      on stderr: the image's size, the memory it held, what its IRQ 0 entry\n"
    "                and its sample upload ran\n"
    "  --cpu 286     the CPU answers as an 80286: no FLAGS bits 12-15, no 32-bit instructions\n";

// Every message of the tool's own: one line, control bytes shown as glyphs.
void message(const std::string& text) { std::fprintf(stderr, "quenda-dos-run: %s\n", host::shown(text).c_str()); }

int bad(const std::string& reason) {
  message(reason);
  std::fputs(usage, stderr);
  return 2;
}

}  // namespace

// Under LeakSanitizer: unicorn leaks a little of its own when code that rewrites itself ends a
// translation block (as random bytes do); that is the emulator's, not this tool's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libunicorn.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

int main(int argc, char** argv) {
  host::hold_standard_descriptors();
  host::set_fatal_endings("quenda-dos-run: out of memory", 3);
  dosrun::RunOptions options;
  std::string keys;
  bool report_wanted = false;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--seconds" || arg == "--keys" || arg == "--screen" || arg == "--memory") {
      if (i + 1 >= argc) return bad(arg + " takes a value");
      const std::string value = argv[++i];
      if (arg == "--seconds") {
        options.frames = offline::frames_for_seconds(value);
        if (!options.frames) return bad("--seconds takes a decimal number of seconds, not \"" + value + "\"");
      } else if (arg == "--screen") {
        options.screen = value;
      } else if (arg == "--memory") {
        const bool digits = !value.empty() && value.size() <= 3 &&
                            value.find_first_not_of("0123456789") == std::string::npos;
        const unsigned long kb = digits ? std::stoul(value) : 0;
        if (kb < 1 || kb > dosrun::most_memory_kb)
          return bad("--memory takes the kilobytes of conventional memory free for the program, from 1 to " +
                     std::to_string(dosrun::most_memory_kb) + ", not \"" + value + "\"");
        options.memory_kb = static_cast<std::uint32_t>(kb);
      } else {
        std::string error;
        keys = value;
        if (!offline::read_key_script(value, options.keys, error)) return bad(error);
      }
    } else if (arg == "--strict") {
      options.strict = true;
    } else if (arg == "--cpu") {
      if (i + 1 >= argc || std::string(argv[i + 1]) != "286") return bad("--cpu takes 286");
      ++i;
      options.cpu_286 = true;
    } else if (arg == "--report") {
      report_wanted = true;
    } else if (arg == "--help") {
      std::fputs(usage, stdout);
      if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        message(std::string("cannot write the usage text: ") + std::strerror(errno));
        return 1;
      }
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
  std::size_t tail = 0;
  for (; i < argc; ++i) {
    options.arguments.emplace_back(argv[i]);
    tail += 1 + options.arguments.back().size();
  }
  if (tail > 126)
    return bad("the program's arguments take " + std::to_string(tail) + " characters: a DOS command line holds 126");

  // The module as DOS finds it, by its 8.3 name in any case: no output may be that file.
  const std::string module = dosrun::module_host_file(host::module_argument(options.arguments));
  const host::Settings settings = host::read_settings_or_exit(module.c_str());
  std::string error = host::check_run_files(
      {{"", "the module", module}, {"", "the executable", options.image}, {"", "the key script", keys}},
      {{"--screen", "the screen file", options.screen}}, settings);
  if (!error.empty()) {
    message(error);
    return 2;
  }
  if (settings.has_chip) options.chip_base = settings.chip_base;
  pc::install_break_guard();

  // The CPU first: unicorn ends the process itself when it lacks memory, before any file exists.
  const std::unique_ptr<dosrun::Cpu> cpu = dosrun::Cpu::open(error);
  if (!cpu) {
    message(error);
    return 3;
  }

  offline::ScreenFile screen;
  if (!options.screen.empty() && !screen.open(options.screen, error)) {
    message("cannot write " + options.screen + ": " + error);
    return 2;
  }
  std::unique_ptr<host::PortTrace> trace;
  if (!settings.trace_path.empty()) {
    trace = host::PortTrace::open(settings.trace_path, error);
    if (!trace) {
      message("QUENDA_PORT_TRACE: " + error);
      return 2;
    }
  }
  int status = 0;
  int stdout_error = 0;  // why the program's output could not be written, when the last write says
  {
    host::Machine machine(settings);
    std::unique_ptr<host::WavCapture> wav;
    if (!settings.wav_path.empty()) {
      wav = host::WavCapture::start(machine, settings.wav_path, error);
      if (!wav) {
        message("QUENDA_WAV: " + error);
        return 2;
      }
    }
    dosrun::RunReport report;
    bool ran = false;
    {
      dosrun::DosMachine dos(*cpu, machine, options);
      ran = dos.run(report, error);
    }
    if (std::fflush(stdout) != 0) stdout_error = errno;
    if (ran) {
      status = report.status;
      if (report_wanted) dosrun::write_report(stderr, report);
    } else {
      message(error);
      status = 3;
    }
    if (wav && !wav->finish(error)) {
      message("QUENDA_WAV: " + error);
      if (status == 0) status = 1;
    }
    if (!screen.finish(error)) {
      message("cannot write " + options.screen + ": " + error);
      if (status == 0) status = 1;
    }
  }
  if (trace && !trace->finish(error)) {
    message("QUENDA_PORT_TRACE: cannot write " + settings.trace_path + ": " + error);
    if (status == 0) status = 1;
  }
  if (std::ferror(stdout) && status == 0) {
    message(std::string("cannot write to standard output: ") +
            (stdout_error != 0 ? std::strerror(stdout_error) : "a write failed"));
    status = 1;
  }
  return status;
}
