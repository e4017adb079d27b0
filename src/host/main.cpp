// The process entry of quenda: builds the emulated PC the environment describes, runs the
// program on it in real time with the terminal as its screen and keyboard, and gives the
// terminal back on the way out.
#include <cstdio>
#include <memory>
#include <string>

#include "driver/command_line.h"
#include "driver/run_sequence.h"
#include "host/machine.h"
#include "host/port_trace.h"
#include "host/real_time_output.h"
#include "host/settings.h"
#include "host/shown_text.h"
#include "host/standard_descriptors.h"
#include "host/wav_capture.h"
#include "pc/break_signal.h"
#include "pc/terminal_session.h"

int main(int argc, char** argv) {
  host::hold_standard_descriptors();
  parse_arguments(argc, argv);  // to learn which module the run will open, before any file is written
  const host::Settings settings = host::read_settings_or_exit(filename);

  std::string error;
  std::unique_ptr<host::PortTrace> trace;
  if (!settings.trace_path.empty()) {
    trace = host::PortTrace::open(settings.trace_path, error);
    if (!trace) {
      std::fprintf(stderr, "quenda: QUENDA_PORT_TRACE: %s\n", error.c_str());
      return 2;
    }
  }

  host::Machine machine(settings);
  std::unique_ptr<host::WavCapture> wav;
  if (!settings.wav_path.empty()) {
    wav = host::WavCapture::start(machine, settings.wav_path, error);
    if (!wav) {
      std::fprintf(stderr, "quenda: QUENDA_WAV: %s\n", error.c_str());
      return 2;
    }
  }

  terminal_start();
  machine.start_real_time(host::open_audio_device);
  int status = run_quenda(argc, argv, nullptr);
  machine.stop_real_time();
  terminal_end();

  if (trace && !trace->finish(error)) {
    std::fprintf(stderr, "quenda: QUENDA_PORT_TRACE: cannot write %s: %s\n", host::shown(settings.trace_path).c_str(),
                 error.c_str());
    if (status == 0) status = 1;
  }
  if (wav && !wav->finish(error)) {
    std::fprintf(stderr, "quenda: QUENDA_WAV: %s\n", error.c_str());
    if (status == 0) status = 1;
  }
  if (const int signal = pc::break_signal(); signal != 0) status = 128 + signal;
  return status;
}
