#pragma once
// The four streams through which the CPU reads and writes sound memory: SMALR and SMARR for
// the left and right reads, SMALW and SMARW for the writes, each an address that moves on by
// one word with every data word (SMLD left, SMRD right). A stream moves only while some voice
// serves it (its CCCA set to that stream's mode); else the word is lost, or the read returns
// the word last fetched.
#include <cstdint>

#include "emu8000/register_file.h"
#include "emu8000/sound_memory.h"

namespace emu {

class SampleStreams {
 public:
  SampleStreams(RegisterFile& regs, SoundMemory& memory) : regs_(regs), memory_(memory) {}

  // A CCCA high half was written: which streams the voices serve now.
  void controls_written();
  // A data word written to the left or right stream goes to its write address (in line: a
  // sample upload is mostly these).
  void store(bool right, WORD value) {
    if (!served(static_cast<BYTE>(stream_mode | stream_write | (right ? stream_right : 0)))) return;
    const int ch = right ? global_channel::smarw : global_channel::smalw;
    const DWORD at = address(ch);
    memory_.write(at, value);
    set_address(ch, at + 1);
  }
  // A data word read from the left or right stream: the word fetched before (a read returns
  // what the previous one fetched), and the next one is fetched.
  WORD fetch(bool right);

 private:
  // Whether a voice serves the stream of CCCA control `mode` (bits 26-24).
  bool served(BYTE mode) const { return (served_modes_ >> (mode & 0x07)) & 1U; }
  DWORD address(int ch) const { return regs_.dword12(data1_reg::globals, ch) & 0xFFFFFF; }
  void set_address(int ch, DWORD address) { regs_.set_dword12(data1_reg::globals, ch, address & 0xFFFFFF); }

  RegisterFile& regs_;
  SoundMemory& memory_;
  std::uint8_t served_modes_ = 0x01;  // the modes the voices serve, one bit each; at power-on every control is 0
  WORD fetched_[2] = {};              // left, right
};

}  // namespace emu
