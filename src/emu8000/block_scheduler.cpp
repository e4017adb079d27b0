/*
 * Each voice catches up from its own mark to the frames passed, so voices can be rendered singly
 * and in any order before mix_block brings them all level. Only rows that sounded reach the mixer,
 * and the marks and flags then start over for the next block.
 */
#include "emu8000/block_scheduler.h"

#include <algorithm>
#include <bit>

namespace emu {

static_assert(block_frames <= max_span, "a voice renders a whole block at one go");

void BlockScheduler::pass(std::uint32_t frames) {
  while (frames > 0) {
    const std::uint32_t n = std::min(frames, block_frames - frames_in_block_);
    frames_in_block_ += n;
    frames -= n;
    if (frames_in_block_ == block_frames) finish_block();
  }
}

void BlockScheduler::render(std::int16_t* out, std::uint32_t frames) {
  // Frames already passed belong to the output, so they are mixed before any go to out.
  finish_block();
  while (frames > 0) {
    const std::uint32_t n = std::min(frames, block_frames);
    frames_in_block_ = n;
    mix_block(out, false);
    if (out) out += 2 * n;
    frames -= n;
  }
}

void BlockScheduler::render_voice(int ch) {
  const std::uint32_t from = rendered_to_[ch];
  if (from == frames_in_block_) return;
  const std::uint32_t n = frames_in_block_ - from;
  Voice& v = voices_[ch];
  float* const row = rows_[ch];
  rendered_to_[ch] = frames_in_block_;
  if (v.resting()) {
    v.rest(regs_, ch, frames_mixed_ + from, n);
  } else if (v.render_span(regs_, ch, memory_, frames_mixed_ + from, n, row + from, regs_.audio_enabled())) {
    note_rest(ch);
    // The row may still hold an earlier block's samples: when the first sound starts at frame 20,
    // frames 0 to 19 are zeroed.
    if (!row_sounded_[ch]) std::fill(row, row + from, 0.0F);
    row_sounded_[ch] = true;
    return;
  }
  note_rest(ch);
  if (row_sounded_[ch]) std::fill(row + from, row + frames_in_block_, 0.0F);
}

void BlockScheduler::render_all_voices() {
  for (int ch = 0; ch < channels; ++ch) render_voice(ch);
}

void BlockScheduler::render_each_awake_voice() {
  // Walks a copy of the bits, since render_voice may change awake_; 0b10100 gives voice 2, then
  // voice 4.
  for (std::uint32_t left = awake_; left != 0; left &= left - 1) render_voice(std::countr_zero(left));
  awake_rendered_to_ = frames_in_block_;
}

void BlockScheduler::mix_block(std::int16_t* out, bool to_output) {
  const std::uint32_t n = frames_in_block_;
  if (n == 0) return;
  render_all_voices();
  const float* rows[channels];
  float gains[channels][mix_planes];
  int sounding = 0;
  for (int ch = 0; ch < channels; ++ch) {
    if (!row_sounded_[ch]) continue;
    rows[sounding] = rows_[ch];
    Mixer::voice_gains(regs_, ch, gains[sounding]);
    ++sounding;
  }
  // Advanced only after the voices have rendered, as their start frames are counted from it.
  frames_mixed_ += n;
  frames_in_block_ = 0;
  awake_rendered_to_ = 0;
  std::fill(std::begin(rendered_to_), std::end(rendered_to_), 0U);
  std::fill(std::begin(row_sounded_), std::end(row_sounded_), false);
  if (to_output)
    mixer_.mix_to_output(rows, gains, sounding, n);
  else
    mixer_.mix_into(rows, gains, sounding, n, out);
}

}  // namespace emu
