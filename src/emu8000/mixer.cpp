#include "emu8000/mixer.h"

namespace emu {

// A row is in volume units (0xFFFF = full) times sample words: the gains take it to sample
// words. Pan 0xFF is left, 0 right, linearly; a send byte of 0x80 sends half.
void Mixer::voice_gains(const RegisterFile& regs, int ch, float gains[mix_planes]) {
  const float pan = regs.pan(ch);
  const float scale = 1.0F / (65535.0F * 255.0F), send_scale = 1.0F / (65535.0F * 256.0F);
  gains[0] = pan * scale;
  gains[1] = (255.0F - pan) * scale;
  // The sends take the voice before its pan: a voice panned hard to one side still feeds the
  // effects whole, and their returns sound on both sides.
  gains[2] = static_cast<float>(regs.chorus_send(ch)) * send_scale;
  gains[3] = static_cast<float>(regs.reverb_send(ch)) * send_scale;
}

void Mixer::mix_planes_of(const float* const* rows, const float (*gains)[mix_planes], int voices,
                          std::uint32_t frames) {
  float* const planes[mix_planes] = {dry_[0], dry_[1], chorus_, reverb_};
  mix_rows(rows, gains, voices, frames, planes);
  float* const dry[2] = {dry_[0], dry_[1]};
  effects_.process_planes(chorus_, reverb_, dry, frames);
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
