// A render's file and tick timeline fall exactly where the timer arithmetic puts them: the file
// starts in the frame of the player's timer write and ends with the frame before the interrupt
// that would run the first tick of the next pass.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "host/machine.h"
#include "pc/io_bus.h"
#include "pc/machine_time.h"
#include "player/player_state.h"
#include "process_run.h"
#include "render_session.h"
#include "support/module_builder.h"

namespace {

// Every complete count written to the interval timer: when, what, and whether the player's
// tempo was below 46 BPM then (it ticks on every second interrupt).
struct TimerWrite {
  pc::Time time;
  std::uint32_t period;
  bool slow;
};

class TimerWrites final : public pc::BusListener {
 public:
  TimerWrites() { pc::system_bus().add_listener(*this); }
  ~TimerWrites() override { pc::system_bus().remove_listener(*this); }
  void transfer(pc::Transfer kind, WORD port, WORD value) override {
    if (kind != pc::Transfer::out8) return;
    if (port == 0x43 && value == 0x34) {
      bytes_ = 0;
    } else if (port == 0x40 && bytes_ >= 0) {
      count_ = bytes_ == 0 ? value : count_ | static_cast<std::uint32_t>(value << 8);
      if (++bytes_ == 2) {
        writes.push_back(
            {host::Machine::current()->now(), pc::timer_period(static_cast<WORD>(count_)), clock_counter > 0xFFFF});
        bytes_ = -1;
      }
    }
  }
  std::vector<TimerWrite> writes;

 private:
  int bytes_ = -1;
  std::uint32_t count_ = 0;
};

// The moments of the interrupts that run ticks: each write starts the count at the next input
// clock edge; slow tempos tick on every second interrupt after a write.
std::vector<pc::Time> ticking_interrupts(const std::vector<TimerWrite>& writes, std::size_t wanted) {
  std::vector<pc::Time> pulses;
  for (std::size_t i = 0; i < writes.size() && pulses.size() < wanted; ++i) {
    const std::uint64_t start = pc::timer_edge_at_or_after(writes[i].time);
    for (std::uint64_t j = 1; pulses.size() < wanted; ++j) {
      const pc::Time pulse = pc::timer_edge(start + j * writes[i].period);
      if (i + 1 < writes.size() && pulse >= writes[i + 1].time) break;
      if (!writes[i].slow || j % 2 == 0) pulses.push_back(pulse);
    }
  }
  return pulses;
}

std::vector<std::int16_t> wav_samples(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return {};
  std::vector<std::int16_t> samples(static_cast<std::size_t>(info.frames) * 2);
  sf_readf_short(file, samples.data(), info.frames);
  sf_close(file);
  return samples;
}

struct TimingCase {
  const char* name;
  test::ModuleContent module;
  std::size_t ticks;  // ticks in one pass, worked out from the rows
};

void PrintTo(const TimingCase& c, std::ostream* out) { *out << c.name; }

class RenderTiming : public testing::TestWithParam<TimingCase> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quenda-render-timing-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
  }
  void TearDown() override {
    for (const char* name : {"/song.mod", "/song.wav", "/ticks.csv", "/ports.txt", "/all.wav"})
      std::remove((directory + name).c_str());
    rmdir(directory.c_str());
  }
  std::string directory;
};

TEST_P(RenderTiming, FileAndTimelineFollowTheTimer) {
  const TimingCase& c = GetParam();
  test::write_module(directory + "/song.mod", c.module);
  render::RenderOptions options;
  options.module = directory + "/song.mod";
  options.player_arguments = {options.module};
  options.output = directory + "/song.wav";
  options.trace = directory + "/ticks.csv";
  options.quiet = true;
  host::Settings settings;
  settings.trace_path = directory + "/ports.txt";
  settings.wav_path = directory + "/all.wav";

  TimerWrites timer;
  const render::RenderSummary summary = render::run_render(options, settings, "quenda-render");
  ASSERT_EQ(summary.status, 0);
  ASSERT_FALSE(timer.writes.empty());

  const std::uint64_t first = pc::frames_by(timer.writes.front().time);
  const std::vector<pc::Time> ticks = ticking_interrupts(timer.writes, c.ticks + 1);
  ASSERT_EQ(ticks.size(), c.ticks + 1);
  const std::uint64_t expected_frames = pc::frames_by(ticks.back()) - first;
  EXPECT_EQ(summary.first_frame, first);
  EXPECT_EQ(summary.frames, expected_frames);
  const std::vector<std::int16_t> file = wav_samples(options.output);
  EXPECT_EQ(file.size(), 2 * expected_frames);
  // QUENDA_WAV has every frame from the machine's start: the file is a piece of it.
  const std::vector<std::int16_t> all = wav_samples(settings.wav_path);
  ASSERT_GE(all.size(), 2 * (first + expected_frames));
  EXPECT_TRUE(std::equal(file.begin(), file.end(), all.begin() + static_cast<long>(2 * first)));

  const std::vector<std::string> lines = test::read_lines(options.trace);
  ASSERT_EQ(lines.size(), c.ticks + 1);
  EXPECT_EQ(lines[0], "frame,pos,pattern,row,tick,speed,bpm");
  for (std::size_t k = 0; k < c.ticks; ++k) {
    const std::string frame = std::to_string(pc::frames_by(ticks[k]) - first);
    ASSERT_EQ(lines[k + 1].substr(0, frame.size() + 1), frame + ",") << "tick " << k << ": " << lines[k + 1];
  }

  // The refused interrupt leaves no irq0 line; the player's stop follows the last tick's.
  const std::vector<std::string> ports = test::read_lines(settings.trace_path);
  std::size_t last_irq = 0;
  for (std::size_t i = 0; i < ports.size(); ++i)
    if (ports[i].rfind("irq0 ", 0) == 0) last_irq = i;
  EXPECT_LT(std::stoull(ports[last_irq].substr(5)), first + expected_frames);
  const std::vector<std::string> stop = {"out8 0043 34", "out8 0040 00", "out8 0040 00"};
  bool stop_follows = false;
  for (std::size_t i = last_irq; i + 2 < ports.size() && !stop_follows; ++i)
    stop_follows = std::vector<std::string>(ports.begin() + static_cast<long>(i),
                                            ports.begin() + static_cast<long>(i) + 3) == stop;
  EXPECT_TRUE(stop_follows);
}

using test::ModuleCell;

INSTANTIATE_TEST_SUITE_P(
    Songs, RenderTiming,
    testing::Values(TimingCase{"OnePattern", test::sounding_module({0}, {}), 64 * 6},
                    TimingCase{"Tempo150", test::sounding_module({0}, {ModuleCell{0, 1, 0, 0, 0, 15, 0x96}}), 64 * 6},
                    TimingCase{"Tempo32", test::sounding_module({0}, {ModuleCell{0, 1, 0, 0, 0, 15, 0x20}}), 64 * 6},
                    TimingCase{"Tempo32JumpBack",
                               test::sounding_module({0, 1}, {ModuleCell{0, 1, 0, 0, 0, 15, 0x20},
                                                              ModuleCell{1, 0, 1, 0, 0, 11, 1}}),
                               65 * 6}),
    [](const testing::TestParamInfo<TimingCase>& param) { return std::string(param.param.name); });

}  // namespace
