// The row decoder: at the first tick of a row, each channel's note cell is taken over into its
// channel record.
#include "loader/song.h"
#include "player/player_state.h"
#include "player/tick_engine.h"

void decompress_row(BYTE p, BYTE r) {
  const FAR<PT_NP> cells = pt_pdata[p][r];
  for (BYTE i = 0; i < song.no_channel; ++i) {
    const PT_NP cell = cells[i];  // a far cell is read whole
    CHANNEL& c = channel[i];

    // Only 31 sample records exist: a larger number is read as naming no sample.
    const BYTE number = static_cast<BYTE>(cell.sam_hi * 16 + cell.sam_lo);
    if (number != 0 && number <= 31) {
      c.sample = number;
      c.volume = sample[number - 1].volume;
      c.finetune = sample[number - 1].finetune;
      c.sampleoffset = 0;
    }

    const std::int16_t period = static_cast<std::int16_t>(cell.period_hi * 256 + cell.period_lo);
    if (period != 0) {
      c.pperiod = c.period;
      c.period = period;
      c.note = 1;
    } else {
      c.note = 0;
    }

    c.effect = cell.effect;
    c.data = cell.data;
  }
}
