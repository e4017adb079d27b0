// The whole program in real time, paced silently by the steady clock, while a scripted
// keyboard presses every key of the control loop over and over for seconds: the run ends in
// order on Esc, every key is read, and the timer's ticks keep coming on their edges all along.
// Built with ThreadSanitizer (QUENDA_TSAN) it is the check that the foreground, the tick and
// the pacing share nothing unordered.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "driver/run_sequence.h"
#include "host/machine.h"
#include "pc/break_signal.h"
#include "pc/io_bus.h"
#include "pc/keyboard_script.h"
#include "pc/machine_time.h"
#include "pc/std_output_sink.h"
#include "player/timer_interrupt.h"
#include "support/module_builder.h"
#include "support/module_run.h"

namespace {

constexpr std::uint64_t seconds = 4;
constexpr std::uint64_t key_every = 441;  // frames: a key every 10 ms
constexpr std::uint64_t divisor = 23863;  // 125 BPM; the song has no tempo command

// Every key the control loop knows, Esc aside.
const std::vector<int> control_keys = {13,   8,   9,   '1', '2', '3', '4', '5', '6', '7', '8',
                                       '\'', '"', ';', ':', ']', '}', '[', '{', 'c', 'r'};

// Two patterns of notes on all four channels, so that position changes land on sounding rows.
std::vector<std::uint8_t> song_bytes() {
  test::ModuleBytes module("M.K.");
  module.title("keys");
  module.song_length(2);
  module.order(1, 1);
  module.sample(0, "tone", 300, 0, 48, 20, 200);
  std::vector<std::uint8_t> patterns(2 * 64 * 4 * 4, 0);
  for (int p = 0; p < 2; ++p)
    for (int row = 0; row < 64; row += 4)
      for (int c = 0; c < 4; ++c) {
        std::uint8_t* cell = &patterns[static_cast<std::size_t>(((p * 64 + row) * 4 + c) * 4)];
        const int period = 214 + 60 * c + 10 * (row % 16);
        cell[0] = static_cast<std::uint8_t>(period >> 8);
        cell[1] = static_cast<std::uint8_t>(period & 0xFF);
        cell[2] = 0x10;  // sample 1
      }
  module.append(patterns);
  for (int i = 0; i < 600; ++i) module.append({static_cast<std::uint8_t>((i * 11) & 0x7F)});
  return module.bytes();
}

std::uint64_t machine_frames() { return host::Machine::current()->frames(); }

// The player's timer counts (the start's, and the control loop's reload on a position change:
// each restarts the count) and every timer interrupt while the player runs.
class TickWatch final : public pc::BusListener {
 public:
  TickWatch() { pc::system_bus().add_listener(*this); }
  ~TickWatch() override { pc::system_bus().remove_listener(*this); }
  void transfer(pc::Transfer kind, WORD port, WORD value) override {
    if (kind != pc::Transfer::out8) return;
    if (port == 0x43 && value == 0x34) {
      bytes_ = 0;
      count_ = 0;
    } else if (port == 0x40 && bytes_ >= 0) {
      count_ |= static_cast<std::uint32_t>(value) << (8 * bytes_);
      if (++bytes_ < 2) return;
      bytes_ = -1;
      running = count_ != 0;  // 0: the player's stop
      if (count_ == divisor)
        ++player_writes;
      else if (running)
        ++other_writes;
      base_edge_ = pc::timer_edge_at_or_after(host::Machine::current()->now());
      since_write_ = 0;
    }
  }
  void irq0(std::uint64_t frames) override {
    if (!running) return;
    ++ticks;
    ++since_write_;
    // On its edge, or a little later when the edge fell inside a section that held interrupts
    // off (a key's register writes take bus time).
    const std::uint64_t edge_frame = pc::frames_by(pc::timer_edge(base_edge_ + since_write_ * divisor));
    if (frames < edge_frame)
      ++early;
    else if (frames - edge_frame > latest)
      latest = frames - edge_frame;
    last_frame = frames;
  }
  bool running = false;
  int player_writes = 0;
  int other_writes = 0;
  std::uint64_t ticks = 0;
  std::uint64_t early = 0;
  std::uint64_t latest = 0;
  std::uint64_t last_frame = 0;

 private:
  int bytes_ = -1;
  std::uint32_t count_ = 0;
  std::uint64_t base_edge_ = 0;
  std::uint64_t since_write_ = 0;
};

void swallow(const char*, std::size_t) {}

TEST(RealTimePlay, EveryKeyHammeredForSecondsWhileTheSongPlaysOn) {
  const test::TemporaryDirectory directory;
  std::string path = directory.write("keys.mod", song_bytes());
  test::reset_program_records();
  pc::clear_break();

  host::Settings settings;
  settings.audio = host::Settings::Audio::none;
  host::Machine machine(settings);
  TickWatch watch;
  pc::KeyScript script(&machine_frames);
  std::uint64_t frame = 44100 / 2;  // the keys begin once the song plays
  std::size_t keys = 0;
  for (; frame < seconds * 44100; frame += key_every, ++keys)
    script.key_at(frame, control_keys[keys % control_keys.size()]);
  script.key_at(frame, 27);

  const pc::OutputSink previous = pc::set_output_sink(&swallow);
  machine.start_real_time();
  ASSERT_FALSE(machine.has_audio_device());
  std::string program = "quenda";
  char* argv[] = {program.data(), path.data(), nullptr};
  const int status = run_quenda(2, argv, nullptr);
  machine.stop_real_time();
  pc::set_output_sink(previous);

  EXPECT_EQ(status, 0);
  EXPECT_EQ(pc::break_signal(), 0);
  EXPECT_EQ(script.codes_read(), keys + 1);
  EXPECT_FALSE(watch.running);  // stopped
  EXPECT_GE(watch.player_writes, 1);
  EXPECT_EQ(watch.other_writes, 0);
  // A tick on every timer edge from each count to the next: 50 a second to the end, none lost.
  EXPECT_GE(watch.last_frame, seconds * 44100 - 2 * 882);
  EXPECT_GE(watch.ticks, (seconds - 1) * 50);
  EXPECT_EQ(watch.early, 0U);
  EXPECT_LE(watch.latest, 64U);
  test::reset_program_records();
}

}  // namespace
