/*
 * Builds a small module directly in the player's global records and clears them again when the
 * object dies. The constructor zeroes song and sample, fills in the song header and points
 * pt_pdata at storage held in the object's three vectors; set and set_sample then write through
 * those globals. So only one FixtureModule may be alive at a time, and it must outlive whatever
 * reads pt_pdata.
 */
#include "support/fixture_module.h"

#include <algorithm>
#include <cstring>

#include "hardware/register_access.h"
#include "player/player_state.h"

namespace test {

// The four bytes as a file holds them.
PT_NP make_cell(const Note& note) {
  // The sample number is split over two bytes: sample 17 (0x11), period 428 (0x1AC), effect 12 and
  // data 32 give 11 AC 1C 20.
  const BYTE bytes[4] = {
      static_cast<BYTE>((note.sample & 0xF0) | ((note.period >> 8) & 15)),
      static_cast<BYTE>(note.period & 0xFF),
      static_cast<BYTE>(((note.sample & 15) << 4) | (note.effect & 15)),
      note.data};
  PT_NP cell;
  std::memcpy(&cell, bytes, sizeof cell);
  return cell;
}

FixtureModule::FixtureModule(BYTE channels, std::vector<BYTE> order, BYTE patterns) {
  std::memset(&song, 0, sizeof song);
  std::memset(sample, 0, sizeof sample);
  const int highest = order.empty() ? 0 : *std::max_element(order.begin(), order.end());
  const int count = std::max<int>(highest + 1, patterns);
  song.no_channel = channels;
  song.no_pattern = static_cast<BYTE>(count);
  song.no_position = static_cast<BYTE>(order.size());
  std::copy(order.begin(), order.end(), song.position);

  cells_.assign(static_cast<std::size_t>(count) * 64 * channels, PT_NP{});
  rows_.resize(static_cast<std::size_t>(count) * 64);
  patterns_.resize(static_cast<std::size_t>(count));
  // Rows and patterns are pointers into the vector below them, so no vector may be resized after
  // this.
  for (std::size_t r = 0; r < rows_.size(); ++r) rows_[r] = &cells_[r * channels];
  for (std::size_t p = 0; p < patterns_.size(); ++p) patterns_[p] = &rows_[p * 64];
  pt_pdata = patterns_.data();
}

FixtureModule::~FixtureModule() {
  // Cleared while the vectors still exist; they are freed after this body.
  pt_pdata = nullptr;
  std::memset(&song, 0, sizeof song);
  std::memset(sample, 0, sizeof sample);
}

void FixtureModule::set(BYTE pattern, BYTE row, BYTE channel_number, const Note& note) {
  pt_pdata[pattern][row][channel_number] = make_cell(note);
}

void FixtureModule::set_sample(BYTE number, DWORD start, DWORD len, DWORD loop_start,
                               DWORD loop_end, BYTE volume, std::int16_t finetune_units) {
  // Numbers count from 1: sample 1 is record 0.
  SAMPLE& s = sample[number - 1];
  s.start = start;
  s.len = len;
  s.loop_start = loop_start;
  s.loop_end = loop_end;
  s.volume = volume;
  s.finetune = finetune_units;
}

void use_card_ports() {
  awe32BaseAddx[0] = 0x620;
  awe32BaseAddx[1] = 0xA20;
  awe32BaseAddx[2] = 0xE20;
}

void reset_player_records() {
  std::memset(channel, 0, sizeof channel);
  play = PLAYSTATE{};
  play.bpm = 125;
  play.speed = 6;
  play.pan = 255;
  play.patterndelay = 1;
  play.loopend = 63;
  const BYTE pans[8] = {255, 0, 0, 255, 255, 0, 0, 255};
  for (int i = 0; i < 8; ++i) {
    channel[i].pan = pans[i];
    channel[i].cutsample = 255;
  }
  clock_counter = 23863;
  clock_ticks = 0;
}

}  // namespace test
