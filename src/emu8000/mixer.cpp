/*
 * Turns a voice's pan and send bytes into six plane gains, and mixes a block of rows through the
 * effects into 16-bit stereo. Both mixing calls share mix_planes_of and the member planes, which
 * hold block_frames frames, so a call may not ask for more.
 */
#include "emu8000/mixer.h"

namespace emu {

void Mixer::voice_gains(const RegisterFile& regs, int ch, float gains[mix_planes]) {
  const float pan = regs.pan(ch);
  const float scale = 1.0F / (65535.0F * 255.0F);
  // The two sides add up to 255 * scale: pan 255 is all left, 0 all right, 128 splits 128 to 127.
  const float left = pan * scale, right = (255.0F - pan) * scale;
  const float chorus = static_cast<float>(regs.chorus_send(ch)) / 255.0F;
  const float reverb = static_cast<float>(regs.reverb_send(ch)) / 255.0F;
  gains[0] = left;
  gains[1] = right;
  // The sends take the voice after its volume and pan.
  gains[2] = left * chorus;
  gains[3] = right * chorus;
  gains[4] = left * reverb;
  gains[5] = right * reverb;
}

void Mixer::mix_planes_of(const float* const* rows, const float (*gains)[mix_planes], int voices,
                          std::uint32_t frames) {
  // This order must match the gain indexes of voice_gains.
  float* const planes[mix_planes] = {dry_[0], dry_[1], chorus_[0], chorus_[1], reverb_[0], reverb_[1]};
  mix_rows(rows, gains, voices, frames, planes);
  const float* const chorus_in[2] = {chorus_[0], chorus_[1]};
  const float* const reverb_in[2] = {reverb_[0], reverb_[1]};
  float* const dry[2] = {dry_[0], dry_[1]};
  // Must follow mix_rows, which fills the sends; the returns land in dry_, which the callers then
  // output.
  effects_.process_planes(chorus_in, reverb_in, dry, frames);
}

void Mixer::mix_into(const float* const* rows, const float (*gains)[mix_planes], int voices, std::uint32_t frames,
                     std::int16_t* out) {
  mix_planes_of(rows, gains, voices, frames);
  if (out) output_frames(dry_[0], dry_[1], out, frames);
}

void Mixer::mix_to_output(const float* const* rows, const float (*gains)[mix_planes], int voices,
                          std::uint32_t frames) {
  mix_planes_of(rows, gains, voices, frames);
  if (!output_) return;
  output_frames(dry_[0], dry_[1], pcm_, frames);
  output_(pcm_, frames);
}

}  // namespace emu
