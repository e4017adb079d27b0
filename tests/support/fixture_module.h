#pragma once
// Small modules built in memory for the player's tests: the song record, the sample records
// and a pattern storage of the usual three-level form, all cells empty until set. The player's
// records can be put in their start state without touching the card or the timer.
#include <vector>

#include "loader/song.h"

namespace test {

struct Note {
  WORD period = 0;
  BYTE sample = 0;
  BYTE effect = 0;
  BYTE data = 0;
};

PT_NP make_cell(const Note& note);

class FixtureModule {
 public:
  // `order` is the played order list (its length is the song length); the pattern count is
  // its highest entry + 1 unless `patterns` is larger.
  FixtureModule(BYTE channels, std::vector<BYTE> order, BYTE patterns = 0);
  ~FixtureModule();  // the song, the samples and pt_pdata are cleared again
  FixtureModule(const FixtureModule&) = delete;
  FixtureModule& operator=(const FixtureModule&) = delete;

  void set(BYTE pattern, BYTE row, BYTE channel, const Note& note);
  // An uploaded sample record (number 1..31) with the given addresses.
  void set_sample(BYTE number, DWORD start, DWORD len, DWORD loop_start, DWORD loop_end,
                  BYTE volume, std::int16_t finetune = 0);

 private:
  std::vector<PT_NP> cells_;
  std::vector<PT_NP*> rows_;
  std::vector<PT_NP**> patterns_;
};

// The card's ports at 0x620 in the standard layout (Data 0 0x620, Data 1 0xA20, Data 2 0xA22,
// Data 3 0xE20, Pointer 0xE22).
void use_card_ports();

// channel[], play and the timer globals as play_init leaves them, without any port transfer.
void reset_player_records();

}  // namespace test
