#pragma once
// Common ground of the player's tests: a four-channel fixture module with one pattern, the
// card's ports, the player's records in their start state, and per-tick traces.
#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <vector>

#include "config/settings.h"
#include "player/player_state.h"
#include "player/redraw_hook.h"
#include "player/tick_engine.h"
#include "support/module_builder.h"

namespace test {

// Every member of a channel record, for comparing whole records.
inline auto members(const CHANNEL& c) {
  return std::tie(c.mute, c.note, c.sample, c.volume, c.period, c.pperiod, c.finetune, c.sliderate, c.slidestart,
                  c.slidedes, c.vibratorate, c.vibratodepth, c.vibrato, c.vibratopos, c.tremolorate, c.tremolodepth,
                  c.tremolo, c.arpeggio, c.tremolopos, c.effect, c.data, c.delaysample, c.pan, c.reverb, c.chorus,
                  c.sampleoffset, c.retrig, c.retrigtime, c.cutsample);
}

class PlayerTest : public ::testing::Test {
 protected:
  explicit PlayerTest(BYTE channels = 4, std::vector<BYTE> order = {0}) : module(channels, std::move(order)) {
    use_card_ports();
    reset_player_records();
    config = CONFIG{32, 0, 0, 0};
  }

  static void ticks(int count) {
    for (int i = 0; i < count; ++i) update_channels();
  }

  // Runs `count` ticks and reads a value in each, where the screen's redraw reads it: after
  // the voices are written, before the song moves on.
  static std::vector<int> trace(int count, const std::function<int()>& value) {
    static std::vector<int> values;
    static std::function<int()> read;
    values.clear();
    read = value;
    screen_update = [] { values.push_back(read()); };
    ticks(count);
    screen_update = nullptr;
    return values;
  }

  FixtureModule module;
};

}  // namespace test
