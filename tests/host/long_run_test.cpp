// An hour of a looping song without tempo commands, rendered offline through the player and
// the chip: every tick falls on the timer's exact edge, the tick, frame and system-tick counts
// are what the timer arithmetic gives, and the heap stays as it was.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <vector>

#include "host/machine.h"
#include "loader/song.h"
#include "pc/io_bus.h"
#include "pc/machine_time.h"
#include "player/player_state.h"
#include "player/redraw_hook.h"
#include "player/timer_interrupt.h"
#include "support/module_builder.h"
#include "support/module_run.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__OPTIMIZE__)
constexpr bool fast_build = false;
#else
constexpr bool fast_build = true;
#endif

constexpr std::uint64_t divisor = 23863;  // 125 BPM
constexpr std::uint64_t hour = 3600ULL * 44100;

// One pattern played over and over: four looped notes on row 0, new notes on rows 16, 32, 48.
std::vector<std::uint8_t> looping_song() {
  test::ModuleBytes module("M.K.");
  module.title("an hour");
  module.song_length(1);
  module.sample(0, "loop", 200, 0, 64, 10, 100);
  std::vector<std::uint8_t> pattern(64 * 4 * 4, 0);
  const std::uint16_t periods[4] = {428, 339, 285, 214};
  for (int row : {0, 16, 32, 48})
    for (int c = 0; c < 4; ++c) {
      std::uint8_t* cell = &pattern[static_cast<std::size_t>((row * 4 + c) * 4)];
      const std::uint16_t period = periods[(c + row / 16) % 4];
      cell[0] = static_cast<std::uint8_t>(period >> 8);  // sample 1: high nibble 0
      cell[1] = static_cast<std::uint8_t>(period & 0xFF);
      cell[2] = 0x10;  // low nibble of the sample number, no effect
    }
  module.append(pattern);
  for (int i = 0; i < 400; ++i) module.append({static_cast<std::uint8_t>((i * 37) & 0xFF)});
  return module.bytes();
}

// The moment the player's timer count is complete, and every interrupt delivered after it.
class TimerWatch final : public pc::BusListener {
 public:
  TimerWatch() { pc::system_bus().add_listener(*this); }
  ~TimerWatch() override { pc::system_bus().remove_listener(*this); }

  void transfer(pc::Transfer kind, WORD port, WORD value) override {
    if (kind != pc::Transfer::out8) return;
    if (port == 0x43 && value == 0x34) {
      count_bytes_ = 0;
    } else if (port == 0x40 && count_bytes_ >= 0 && ++count_bytes_ == 2) {
      if (!written_) written_at = host::Machine::current()->now();
      written_ = true;
      ++writes;
      count_bytes_ = -1;
    }
  }
  // Interrupt k after the write falls on input-clock edge first_edge + k * divisor.
  void irq0(std::uint64_t frames) override {
    if (!written_) return;
    if (delivered == 0) first_edge = pc::timer_edge_at_or_after(written_at);
    ++delivered;
    if (frames != pc::frames_by(pc::timer_edge(first_edge + delivered * divisor))) ++off_edge;
  }

  pc::Time written_at = 0;
  int writes = 0;
  std::uint64_t first_edge = 0;
  std::uint64_t delivered = 0;
  std::uint64_t off_edge = 0;

 private:
  bool written_ = false;
  int count_bytes_ = -1;
};

std::uint64_t ticks_run = 0;
void count_tick() { ++ticks_run; }

TEST(LongRun, AnHourOfALoopingSongKeepsTheTimersExactAndTheHeapFlat) {
  if (!fast_build) GTEST_SKIP() << "an hour of rendering runs in optimised builds without sanitizers only";
  const test::TemporaryDirectory directory;
  const std::string path = directory.write("hour.mod", looping_song());
  test::ModuleRunner runner;
  ASSERT_TRUE(runner.ready());
  ASSERT_EQ(runner.load(path.c_str()), test::ModuleOutcome::played);
  host::Machine& machine = runner.machine();

  TimerWatch watch;
  ticks_run = 0;
  screen_update = &count_tick;
  play_init();
  ASSERT_EQ(watch.writes, 1);
  const std::uint64_t system_at_start = machine.system_ticks();
  const std::uint64_t start = pc::frames_by(watch.written_at);
  const std::uint64_t first_edge = pc::timer_edge_at_or_after(watch.written_at);

  ASSERT_TRUE(machine.run_until_frame(start + hour / 2));
  const std::size_t heap_at_half = mallinfo2().uordblks;
  ASSERT_TRUE(machine.run_until_frame(start + hour));
  const std::size_t heap_at_end = mallinfo2().uordblks;
  play_cleanup();
  screen_update = nullptr;
  runner.unload();

  // Interrupts on edges first_edge + k * 23863 before the hour's last frame ends.
  const std::uint64_t end_edge = pc::timer_edge_at_or_after(pc::frame_start(start + hour));
  const std::uint64_t expected_ticks = (end_edge - 1 - first_edge) / divisor;
  EXPECT_EQ(watch.writes, 2);  // the start and the stop: the song never set the timer again
  EXPECT_EQ(ticks_run, expected_ticks);
  EXPECT_EQ(watch.delivered, expected_ticks);
  EXPECT_EQ(watch.off_edge, 0U);
  EXPECT_EQ(machine.frames(), start + hour);
  // The system's routine is chained once per 65536 counts of the player's ticks.
  EXPECT_EQ(machine.system_ticks() - system_at_start, expected_ticks * divisor / 65536);
  EXPECT_EQ(clock_ticks, expected_ticks * divisor % 65536);
  // 384 ticks per pass of the pattern: the song stands where the tick count puts it.
  EXPECT_EQ(play.pos, 0);
  EXPECT_EQ(play.row, expected_ticks % 384 / 6);
  EXPECT_EQ(play.tick, expected_ticks % 6);
  EXPECT_EQ(heap_at_end, heap_at_half);
}

}  // namespace
