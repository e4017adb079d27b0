// One tick of the player for an eight-channel row with a note on every channel (the heaviest
// tick: decoding, eight pitch and attenuation writes, eight set-ups, eight starts), on a bus
// that swallows the transfers.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "config/settings.h"
#include "hardware/register_access.h"
#include "loader/song.h"
#include "player/player_state.h"
#include "player/tick_engine.h"
#include "support/chip_registers.h"

namespace {

// A one-pattern, eight-channel song whose every cell holds a note of sample 1 with a vibrato;
// channel 7 sets speed 1 instead, so that every tick is the first of a row.
struct EightChannelSong {
  EightChannelSong() : cells(64 * 8), rows(64) {
    std::memset(&song, 0, sizeof song);
    song.no_channel = 8;
    song.no_pattern = 1;
    song.no_position = 1;
    sample[0] = SAMPLE{};
    sample[0].start = 0x200004;
    sample[0].len = 10000;
    sample[0].loop_start = 0x202714;
    sample[0].loop_end = 0x20271A;
    sample[0].volume = 64;
    for (std::size_t r = 0; r < 64; ++r) {
      for (std::size_t c = 0; c < 8; ++c) {
        const WORD period = static_cast<WORD>(214 + 8 * c);
        const BYTE effect = c == 7 ? 15 : 4;
        const BYTE data = c == 7 ? 1 : 0x48;
        const BYTE bytes[4] = {static_cast<BYTE>(period >> 8), static_cast<BYTE>(period & 0xFF),
                               static_cast<BYTE>(0x10 | effect), data};
        std::memcpy(&cells[r * 8 + c], bytes, 4);
      }
      rows[r] = &cells[r * 8];
    }
    pattern = rows.data();
    pt_pdata = &pattern;
  }
  ~EightChannelSong() { pt_pdata = nullptr; }

  std::vector<PT_NP> cells;
  std::vector<PT_NP*> rows;
  PT_NP** pattern;
};

void UpdateChannelsEightNotes(benchmark::State& state) {
  EightChannelSong module;
  test::use_card_ports();
  config = CONFIG{32, 0, 0, 0};
  std::memset(channel, 0, sizeof channel);
  for (CHANNEL& c : channel) c.cutsample = 255;
  play = PLAYSTATE{};
  play.bpm = 125;
  play.speed = 1;
  play.patterndelay = 1;
  play.loopend = 63;
  clock_counter = 23863;
  for (auto _ : state) update_channels();
}
BENCHMARK(UpdateChannelsEightNotes);

}  // namespace
