/*
 * Works out on a copy of the player's state where a tick leaves the song. Effect commands come
 * first, then the row advance, pattern loop, pattern end and song end; the order matters because
 * each step reads what the earlier ones left.
 */
#include "song_flow.h"

namespace render {
namespace {

constexpr int longest_row = 255;  // the 8-bit tick always reaches the end of the row
constexpr int order_entries = 128;

}  // namespace

FlowOutcome flow_after_redraw(const PLAYSTATE& at_redraw, const CHANNEL* channels, const SONG& song_record) {
  PLAYSTATE p = at_redraw;
  FlowOutcome outcome{};
  p.tick = static_cast<BYTE>(p.tick + 1);

  for (BYTE i = 0; i < song_record.no_channel; ++i) {
    const BYTE d = channels[i].data;
    switch (channels[i].effect) {
      case 11:
        p.newpos = d;
        p.newrow = 0;
        break;
      case 13:
        p.newpos = static_cast<BYTE>(p.pos + 1);
        // The parameter holds one decimal digit in each half: 0x32 gives row 3 x 10 + 2 = 32.
        p.newrow = static_cast<BYTE>((d >> 4) * 10 + (d & 15));
        break;
      case 15:
        if (d == 0) break;
        if (d < 32)
          p.speed = d;
        else
          p.bpm = d;
        break;
      default: break;
    }
  }

  int row_length = p.speed * p.patterndelay;
  if (row_length > longest_row) row_length = longest_row;
  if (p.tick >= row_length) {
    p.patterndelay = 1;
    p.tick = 0;
    if (p.newpos != 0) {
      p.pos = p.newpos;
      p.newpos = 0;
      p.row = p.newrow;
      p.newrow = 0;
    } else {
      p.row = static_cast<BYTE>(p.row + 1);
    }
  }
  // With loopend 15, reaching row 16 returns to loopstart and uses up one of the remaining
  // repeats.
  if (p.loopcount != 0 && p.row > p.loopend) {
    p.row = p.loopstart;
    p.loopcount = static_cast<BYTE>(p.loopcount - 1);
    outcome.loop_back = true;
  }
  if (p.row >= 64 && p.loopcount == 0) {
    p.row = 0;
    p.loopstart = 0;
    p.loopend = 63;
    p.loop = 0;
    p.pos = static_cast<BYTE>(p.pos + 1);
  }
  if (p.pos >= song_record.no_position || p.pos >= order_entries) {
    p.pos = 0;
    p.speed = 6;
    p.bpm = 125;
    outcome.song_end = true;
  }
  outcome.after = p;
  return outcome;
}

}  // namespace render
