// The redraw of the status screen, which runs once per tick inside the timer interrupt (50
// times a second at 125 BPM): every live field of an eight-channel song rewritten on the grid.
#include <benchmark/benchmark.h>

#include <cstring>

#include "config/settings.h"
#include "loader/song.h"
#include "pc/console_grid.h"
#include "player/player_state.h"
#include "screen/status_screen.h"

namespace {

void BM_PlayScreenEightChannels(benchmark::State& state) {
  pc::console_reset();
  song = SONG{};
  std::strcpy(song.name, "benchmark");
  song.no_channel = 8;
  song.no_pattern = 20;
  song.no_position = 30;
  play = PLAYSTATE{};
  play.speed = 6;
  play.patterndelay = 1;
  play.bpm = 125;
  config = CONFIG{};
  for (int i = 0; i < 8; ++i) {
    channel[i] = CHANNEL{};
    channel[i].period = static_cast<std::int16_t>(200 + 50 * i);
    channel[i].volume = 40;
    channel[i].effect = static_cast<BYTE>(i * 2);
    channel[i].data = 0xC3;
  }
  init_screen();
  for (auto _ : state) {
    play.tick = static_cast<BYTE>((play.tick + 1) % 6);
    play_screen();
    benchmark::DoNotOptimize(pc::console_grid().cells[3][4]);
  }
}
BENCHMARK(BM_PlayScreenEightChannels);

}  // namespace
