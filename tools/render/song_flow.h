#pragma once
// What the tick engine's song flow does after the redraw of a tick: the flow commands, the
// row advance, the pattern loop, the pattern end and the song end, worked out on a copy of the
// player's state, so that the render knows where each tick leaves the song.
#include "loader/song.h"
#include "player/player_state.h"

namespace render {

struct FlowOutcome {
  PLAYSTATE after;     // the state the tick leaves
  bool loop_back;      // the pattern loop sent the row back to its start
  bool song_end;       // the position passed the last one and the song starts again
};

// `at_redraw`: `play` as the tick's redraw sees it (after the channel stage); the channels'
// effect commands are those of the row being played.
FlowOutcome flow_after_redraw(const PLAYSTATE& at_redraw, const CHANNEL* channels, const SONG& song_record);

}  // namespace render
