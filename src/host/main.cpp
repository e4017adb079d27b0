// The process entry of quenda: builds the emulated PC the environment describes, runs the
// program on it in real time with the terminal as its screen and keyboard, and gives the
// terminal back on the way out.

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "driver/command_line.h"
#include "driver/run_sequence.h"
#include "host/fatal_ending.h"
#include "host/machine.h"
#include "host/pass_tracker.h"
#include "host/port_trace.h"
#include "host/real_time_output.h"
#include "host/settings.h"
#include "host/shown_text.h"
#include "host/standard_descriptors.h"
#include "host/wav_capture.h"
#include "pc/break_signal.h"
#include "pc/keyboard_setup.h"
#include "pc/std_output_sink.h"
#include "pc/terminal_session.h"
#include "platform/interrupts.h"
#include "player/player_hooks.h"
#include "player/player_state.h"
#include "player/timer_interrupt.h"

namespace {

// QUENDA_LOOPS: counts the plays of the song as quenda-render counts its passes, and ends the
// run as Esc does instead of the first tick of the play after the last.
class PlayLimit {
 public:
  PlayLimit(host::Machine& machine, std::uint32_t plays) : machine_(machine), plays_(static_cast<int>(plays)) {
    current = this;
    tick_flow_hook = [](TICKFLOW flow) { current->tracker_.tick_flow(flow, ::play); };
    machine_.set_irq_gate([this] { return tick_may_run(); });
  }
  ~PlayLimit() {
    machine_.set_irq_gate(nullptr);
    tick_flow_hook = nullptr;
    current = nullptr;
  }
  PlayLimit(const PlayLimit&) = delete;
  PlayLimit& operator=(const PlayLimit&) = delete;

 private:
  // Asked before each timer interrupt; only the player's ticks count.
  bool tick_may_run() {
    if (get_timer_vector() != &play_int) return true;  // the system's own routine
    if (ended_) return false;
    if (!next_interrupt_ticks()) return true;
    if (tracker_.starts_next_pass(::play) && tracker_.passes_begun() >= plays_) {
      ended_ = true;
      pc::read_esc_from_now_on();
      return false;
    }
    tracker_.tick_runs(::play);
    return true;
  }

  static PlayLimit* current;
  host::Machine& machine_;
  host::PassTracker tracker_;
  int plays_;
  bool ended_ = false;
};

PlayLimit* PlayLimit::current = nullptr;

int run(int argc, char** argv) {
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
  std::unique_ptr<PlayLimit> limit;
  if (settings.loops != 0) limit = std::make_unique<PlayLimit>(machine, settings.loops);

  // The audio device first, so that its line comes before the play screen covers stderr; said
  // only for a run that has a module to play.
  machine.start_real_time(host::open_audio_device);
  const bool will_play = command_request(argc, argv) == CommandRequest::run && settings.has_chip &&
                         !host::file_the_player_opens(filename != nullptr ? filename : "").empty();
  if (will_play && settings.audio == host::Settings::Audio::automatic && !machine.has_audio_device())
    std::fputs("quenda: no audio device: the music is silent (QUENDA_WAV=FILE still captures it)\n", stderr);
  terminal_start(settings.loops);
  int status = run_quenda(argc, argv, nullptr);
  machine.stop_real_time();
  terminal_end();
  limit.reset();

  if (const int failure = pc::stdout_write_error(); failure != 0) {
    std::fprintf(stderr, "quenda: cannot write to standard output: %s\n", std::strerror(failure));
    if (status == 0) status = 1;
  }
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

}  // namespace

int main(int argc, char** argv) {
  host::hold_standard_descriptors();
  host::set_fatal_endings("quenda: out of memory (a smaller QUENDA_DRAM needs less)", 1);
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    host::end_out_of_memory();
  }
}
