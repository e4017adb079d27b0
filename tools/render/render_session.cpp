#include "render_session.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/settings.h"
#include "driver/run_sequence.h"
#include "host/fatal_ending.h"
#include "host/machine.h"
#include "host/pass_tracker.h"
#include "host/port_trace.h"
#include "host/shown_text.h"
#include "host/sound_file.h"
#include "loader/song.h"
#include "pc/break_signal.h"
#include "pc/console_grid.h"
#include "pc/foreground_wait.h"
#include "pc/io_bus.h"
#include "pc/keyboard_script.h"
#include "pc/machine_time.h"
#include "pc/std_output_sink.h"
#include "platform/interrupts.h"
#include "player/player_hooks.h"
#include "player/player_state.h"
#include "player/timer_interrupt.h"
#include "player_start.h"
#include "progress_bar.h"
#include "render_files.h"
#include "screen/control_loop.h"
#include "screen_dump.h"
#include "stderr_output.h"
#include "tick_timeline.h"

namespace render {
namespace {

constexpr std::uint64_t frames_per_step = 44100;  // one run of the machine between progress checks

// Everything one render keeps while the program runs; the player's hooks reach it here.
class Session final {
 public:
  Session(const RenderOptions& options, host::Machine& machine, host::SoundFile& output, host::SoundFile* wav,
          TickTimeline* timeline, offline::ScreenFile* screen)
      : options_(options),
        machine_(machine),
        output_(output),
        wav_(wav),
        timeline_(timeline),
        screen_(screen),
        progress_(isatty(STDERR_FILENO) != 0 && !options.quiet, options.frames, options.loops),
        start_(options.frames) {
    timer_load_hook = &Session::timer_loading;
    tick_flow_hook = &Session::tick_left;
    machine_.set_frame_sink([this](const std::int16_t* stereo, std::uint32_t frames) { take_frames(stereo, frames); });
    machine_.set_irq_gate([this] { return irq_gate(); });
  }

  // The machine outlives the session in run_render, so the lambdas must be taken back here or they
  // would point at a dead object.
  ~Session() {
    machine_.set_irq_gate(nullptr);
    machine_.set_frame_sink(nullptr);
    tick_flow_hook = nullptr;
    timer_load_hook = nullptr;
  }
  // The machine holds this object's address, which a copy would not share.
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Null outside a run. while_playing checks for that, but the other static hooks use it
  // unchecked.
  static Session* current;

  // The player runs: the machine renders until the render is complete.
  void play() {
    playing_ = true;
    count_taken(true);  // the player runs: it has started, whatever the timer was given
    if (!options_.scripted_keys.empty() && end_frame_) {
      play_with_keys();
      return;
    }
    while (!ended_ && pc::break_signal() == 0 && !write_failed_) {
      std::uint64_t target = machine_.frames() + frames_per_step;
      if (end_frame_) {
        if (machine_.frames() >= *end_frame_) break;
        target = std::min(target, *end_frame_);
      }
      const bool going_on = machine_.run_until_frame(target);
      progress_.update(frames_written(), tracker_.passes_begun(), ::play.pos, song.no_position);
      if (!going_on) break;
    }
    if (end_frame_ && machine_.frames() >= *end_frame_) write_screen();
    ended_ = true;
    progress_.finish();
  }

  // The text screen at the end frame, for comparison with other builds.
  void write_screen() {
    if (screen_ == nullptr || screen_->written()) return;
    std::uint8_t cells[offline::screen_dump_bytes];
    const pc::ConsoleGrid& grid = pc::console_grid();
    for (int row = 0; row < pc::console_rows; ++row)
      for (int column = 0; column < pc::console_columns; ++column) {
        const pc::Cell& cell = grid.cells[row][column];
        cells[2 * (row * pc::console_columns + column)] = cell.character;
        cells[2 * (row * pc::console_columns + column) + 1] = cell.attribute;
      }
    screen_->write(cells);  // a failure is the screen file's to report
  }

  // With a key script, the player's own control loop runs: each key wait lets the machine run
  // on to the next scripted key or the end, where Esc ends the loop.
  void play_with_keys() {
    pc::KeyScript script(&Session::machine_frames);
    // Keys count in machine frames, not from the start of the file. Those after the end are
    // dropped; one exactly at the end is still queued ahead of the Esc (27).
    for (const ScriptedKey& key : options_.scripted_keys)
      if (key.frame <= *end_frame_) script.key_at(key.frame, key.code);
    script.key_at(*end_frame_, 27);
    const pc::WaitHook previous = pc::set_wait_hook(&Session::wait_for_key);
    gui();
    pc::set_wait_hook(previous);
    ended_ = true;
    progress_.finish();
    machine_.run_until_frame(machine_.frames());  // the sink has every frame played so far
  }

  static std::uint64_t machine_frames() { return current->machine_.frames(); }

  // Called while the player waits for a key. With keys at 300, 900 and 2,000 and the end at 1,500,
  // a wait at frame 500 runs to 900 and a wait at 900 runs to 1,500. The first later key is the
  // nearest because the script's frames never go back. end_frame_ is set whenever this hook is
  // installed.
  static void wait_for_key() {
    Session& s = *current;
    const std::uint64_t now = s.machine_.frames();
    std::uint64_t target = *s.end_frame_;
    for (const ScriptedKey& key : s.options_.scripted_keys)
      if (key.frame > now) {
        target = std::min(target, key.frame);
        break;
      }
    if (target > now) s.machine_.run_until_frame(target);
    if (s.machine_.frames() >= *s.end_frame_) {
      s.ended_ = true;
      // Taken inside the wait, before the player can act on the Esc due at this frame.
      s.write_screen();
    }
  }

  bool playing() const { return playing_; }
  bool write_failed() const { return write_failed_; }
  std::uint64_t first_frame() const { return start_.first_frame().value_or(0); }
  std::uint64_t frames_written() const { return output_.frames_written(); }
  int passes() const { return tracker_.passes_begun(); }

 private:
  // The timer takes a count now: the sound file starts here if this starts the player.
  void count_taken(bool program_vector) {
    if (start_.count_taken(program_vector, pc::frames_by(machine_.now()))) end_frame_ = start_.end_frame();
  }

  void take_frames(const std::int16_t* stereo, std::uint32_t count) {
    const std::uint64_t start = frames_seen_;
    frames_seen_ += count;
    if (wav_ != nullptr) wav_->write(stereo, count);
    const std::optional<std::uint64_t> first_frame = start_.first_frame();
    if (!first_frame || write_failed_) return;
    const std::uint64_t from = std::max(start, *first_frame);
    std::uint64_t to = frames_seen_;
    if (end_frame_) to = std::min(to, *end_frame_);
    if (from >= to) return;
    if (!output_.write(stereo + 2 * (from - start), static_cast<std::size_t>(to - from))) write_failed_ = true;
  }

  // Asked before each timer interrupt: refuses the one that would run the first tick of the
  // pass after the last, and every one after the render.
  bool irq_gate() {
    if (ended_) return false;
    if (get_timer_vector() != &play_int) return true;  // the system's own routine
    // Let through without being counted, so it reaches neither the tracker nor the timeline as a
    // tick.
    if (!next_interrupt_ticks()) return true;
    // With --seconds the passes do not matter. With two loops, the tick that would begin a third
    // pass finds 2 passes begun, and 2 >= 2 ends the render at the current frame. This must be
    // asked before tick_runs tells the tracker of the tick.
    if (!options_.frames && tracker_.starts_next_pass(::play) &&
        tracker_.passes_begun() >= static_cast<int>(options_.loops)) {
      end_frame_ = machine_.frames();
      ended_ = true;
      return false;
    }
    tracker_.tick_runs(::play);
    // Copied now because the tick changes the state before tick_left writes its line.
    before_tick_ = ::play;
    irq_frame_ = machine_.frames();  // the interrupt is delivered at once, at this frame
    tick_pending_ = true;
    return true;
  }

  // The player loads its timer: the count takes effect with the high byte, written next.
  static void timer_loading() { current->count_taken(get_timer_vector() == &play_int); }

  // The tick is over: where it left the song, and its line of the timeline (for ticks of the
  // timer; a software interrupt's tick has none).
  static void tick_left(TICKFLOW flow) {
    Session& s = *current;
    s.tracker_.tick_flow(flow, ::play);
    if (s.tick_pending_ && s.timeline_ != nullptr) {
      // Signed, so a tick before the file's first frame gives a negative number instead of
      // wrapping. An interrupt at 1,441 with the start at 1,000 gives 441.
      const auto frame = static_cast<std::int64_t>(s.irq_frame_) - static_cast<std::int64_t>(s.first_frame());
      s.timeline_->tick(frame, s.before_tick_, song);
    }
    // Cleared so that a software interrupt's tick cannot write a line with the last timer tick's
    // frame.
    s.tick_pending_ = false;
  }

  const RenderOptions& options_;
  host::Machine& machine_;
  host::SoundFile& output_;
  host::SoundFile* wav_;
  TickTimeline* timeline_;
  offline::ScreenFile* screen_;
  ProgressBar progress_;
  host::PassTracker tracker_;

  offline::PlayerStart start_;
  std::optional<std::uint64_t> end_frame_;
  std::uint64_t frames_seen_ = 0;
  std::uint64_t irq_frame_ = 0;
  bool playing_ = false;
  bool ended_ = false;
  bool write_failed_ = false;
  bool tick_pending_ = false;
  PLAYSTATE before_tick_{};
};

Session* Session::current = nullptr;

// A warning even under --quiet: those samples are silent in the sound file.
void samples_not_loaded(int count) {
  std::fprintf(stderr, "quenda-render: %d samples not loaded into the sound memory: they are silent in the render\n",
               count);
}

void while_playing() {
  if (Session::current != nullptr) Session::current->play();
}

// --help and --version: a standard output that cannot take the text is an error.
int print(const char* program, const std::string& text) {
  if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0) return 0;
  const int error = errno;
  render_message(program, std::string("cannot write to standard output: ") + std::strerror(error));
  return 1;
}

}  // namespace

RenderSummary run_render(const RenderOptions& options, const host::Settings& settings, const char* program) {
  RenderSummary summary;
  pc::install_break_guard();
  host::set_fatal_endings("quenda-render: out of memory", 1);
  // Past a file-size limit (ulimit -f) a write fails, and is reported, instead of ending the run.
  std::signal(SIGXFSZ, SIG_IGN);
  summary.status = check_render_files(options, settings, program);
  if (summary.status != 0) return summary;

  // Every file is created before the render begins, so that one that cannot be written fails at
  // once; the stream to standard output last, as it has nothing to take back.
  std::string error;
  const auto cannot_write = [&](const std::string& path) {
    render_message(program, "cannot write " + path + ": " + error);
    summary.status = 1;
    return summary;
  };
  std::unique_ptr<TickTimeline> timeline;
  if (!options.trace.empty()) {
    timeline = TickTimeline::create(options.trace, error);
    if (!timeline) return cannot_write(options.trace);
  }
  offline::ScreenFile screen;
  if (!options.screen.empty() && !screen.open(options.screen, error)) return cannot_write(options.screen);
  std::unique_ptr<host::SoundFile> wav;
  if (!settings.wav_path.empty()) {
    wav = host::SoundFile::create(settings.wav_path, error, host::SoundFile::Format::wav);
    if (!wav) {
      std::fprintf(stderr, "QUENDA_WAV=\"%s\" cannot be created (%s): it takes the name of a WAV file to write\n",
                   host::shown(settings.wav_path).c_str(), error.c_str());
      summary.status = 2;
      return summary;
    }
    wav->keep_at_limit();  // as the player's capture: what was played up to 4 GiB is kept
  }
  std::unique_ptr<host::SoundFile> output = to_standard_output(options)
                                                ? host::SoundFile::create_stream(STDOUT_FILENO, error)
                                                : host::SoundFile::create(options.output, error);
  if (!output) return cannot_write(options.output);
  output->set_gain(options.gain_db);

  bool keep_output = false;
  {
    host::Machine machine(settings);
    std::unique_ptr<host::PortTrace> trace;
    if (!settings.trace_path.empty()) {
      trace = host::PortTrace::open(settings.trace_path, error);
      if (!trace) {
        std::fprintf(stderr,
                     "QUENDA_PORT_TRACE=\"%s\" cannot be created (%s): it takes the name of a file to write the port "
                     "trace to\n",
                     host::shown(settings.trace_path).c_str(), error.c_str());
        summary.status = 2;
        return summary;
      }
    }
    Session session(options, machine, *output, wav.get(), timeline.get(), options.screen.empty() ? nullptr : &screen);
    Session::current = &session;

    std::vector<std::string> arguments;
    arguments.emplace_back("quenda");
    arguments.insert(arguments.end(), options.player_arguments.begin(), options.player_arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    send_program_output_to_stderr(options.quiet);
    const RunControl control{&samples_not_loaded, &while_playing, false};
    summary.status = run_quenda(static_cast<int>(arguments.size()), argv.data(), &control);
    finish_program_output();
    pc::set_output_sink(nullptr);

    if (trace && !trace->finish(error)) {
      render_message(program, "QUENDA_PORT_TRACE: cannot write " + settings.trace_path + ": " + error);
      if (summary.status == 0) summary.status = 1;
    }
    summary.first_frame = session.first_frame();
    summary.passes = session.passes();
    Session::current = nullptr;

    if (pc::break_signal() != 0) {
      summary.status = 128 + pc::break_signal();  // the unfinished sound file goes
    } else if (summary.status == 0 && !session.playing()) {
      render_message(program, "the player did not start");
      summary.status = 1;
    } else if (summary.status == 0 && session.write_failed()) {
      output->finish(error);  // it fails, and says why
      render_message(program, "cannot write " + options.output + ": " + error);
      summary.status = 1;
    } else {
      keep_output = summary.status == 0;
    }
  }

  // QUENDA_WAV keeps everything the card played, whatever became of the render.
  if (wav && !wav->finish(error)) {
    render_message(program, "cannot write " + settings.wav_path + ": " + error);
    if (summary.status == 0) summary.status = 1;
  }
  if (!keep_output) {
    if (timeline) timeline->discard();
    screen.discard();
    return summary;
  }
  summary.frames = output->frames_written();
  if (!output->finish(error)) {
    render_message(program, "cannot write " + options.output + ": " + error);
    if (timeline) timeline->discard();
    screen.discard();
    summary.status = 1;
    return summary;
  }
  if (timeline && !timeline->close(error)) {
    render_message(program, "cannot write " + options.trace + ": " + error);
    summary.status = 1;
  }
  if (!screen.finish(error)) {
    render_message(program, "cannot write " + options.screen + ": " + error);
    summary.status = 1;
  }
  return summary;
}

int render_main(int argc, char** argv) {
  const char* const program = "quenda-render";
  host::set_fatal_endings("quenda-render: out of memory", 1);
  const ParsedCommandLine parsed = parse_command_line(argc, argv);
  switch (parsed.action) {
    case ParsedCommandLine::Action::bad:
      std::fprintf(stderr, "%s: %s\n%s", program, host::shown(parsed.reason).c_str(), usage_text().c_str());
      return 2;
    case ParsedCommandLine::Action::help: return print(program, usage_text());
    case ParsedCommandLine::Action::version: return print(program, std::string("Quenda v") + version_string + "\n");
    case ParsedCommandLine::Action::render: break;
  }
  RenderOptions options = parsed.options;
  if (!options.keys.empty()) {
    std::string error;
    if (!offline::read_key_script(options.keys, options.scripted_keys, error)) {
      std::fprintf(stderr, "%s: %s\n%s", program, error.c_str(), usage_text().c_str());
      return 2;
    }
  }
  const host::Settings settings = host::read_settings_or_exit(options.module.c_str());
  return run_render(options, settings, program).status;
}

}  // namespace render
