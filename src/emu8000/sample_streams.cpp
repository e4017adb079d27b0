/*
 * Tracks which stream modes the voices serve and reads sound memory one word ahead for the CPU.
 */
#include "emu8000/sample_streams.h"

namespace emu {

void SampleStreams::controls_written() {
  // Rebuilt from every channel, since another voice may still serve the mode that one has left.
  served_modes_ = 0;
  for (int ch = 0; ch < channels; ++ch)
    served_modes_ = static_cast<std::uint8_t>(served_modes_ | 1U << (regs_.control(ch) & 0x07));
}

WORD SampleStreams::fetch(bool right) {
  WORD& fetched = fetched_[right ? 1 : 0];
  const WORD value = fetched;
  if (served(static_cast<BYTE>(stream_mode | (right ? stream_right : 0)))) {
    const int ch = right ? global_channel::smarr : global_channel::smalr;
    const DWORD at = address(ch);
    fetched = static_cast<WORD>(memory_.read(at));
    set_address(ch, at + 1);
  }
  return value;
}

}  // namespace emu
