#pragma once
// The chip's six ports: which register an access reaches, what a read returns and where a
// write goes. Data 0-3 reach the register the pointer names; a read returns what the CPU
// wrote, or what the chip keeps there instead (a voice's current pitch, volume, filter and
// address while its engine runs, the stream words, the sample counter, the configuration
// words as they read back scrambled, the identification word, the pointer's test bits); a
// write is stored and reaches the voice, the streams or the effects engine that it sets, after
// what it changes has been rendered up to its frame.
#include <cstdint>

#include "emu8000/block_scheduler.h"
#include "emu8000/chip_options.h"
#include "emu8000/effects_engine.h"
#include "emu8000/register_file.h"
#include "emu8000/sample_streams.h"
#include "emu8000/voice.h"

namespace emu {

class RegisterPorts {
 public:
  RegisterPorts(const ChipOptions& options, RegisterFile& regs, Voices& voices, SampleStreams& streams,
                EffectsEngine& effects, BlockScheduler& scheduler);

  bool claims(WORD port) const { return decode(port) != Port::none; }
  WORD read(WORD port);
  void write(WORD port, WORD value) {
    if (!store_stream_word(port, value)) write(decode(port), value);
  }

 private:
  enum class Port : std::uint8_t { data0_low, data0_high, data1, data2, data3, pointer, none };

  Port decode(WORD port) const {
    const auto offset = static_cast<WORD>(port - options_.base);
    if (options_.compact_layout) {
      switch (offset) {
        case 0x4: return Port::data0_low;
        case 0x6: return Port::data0_high;
        case 0x8: return Port::data1;
        case 0xA: return Port::data2;
        case 0xC: return Port::data3;
        case 0xE: return Port::pointer;
        default: return Port::none;
      }
    }
    switch (offset) {
      case 0x000: return Port::data0_low;
      case 0x002: return Port::data0_high;
      case 0x400: return Port::data1;
      case 0x402: return Port::data2;
      case 0x800: return Port::data3;
      case 0x802: return Port::pointer;
      default: return Port::none;
    }
  }
  int reg() const { return (regs_.pointer >> 5) & 7; }
  int channel() const { return regs_.pointer & 31; }

  WORD read(Port port);
  WORD read_globals(bool high, int ch);
  // A word for a stream's data register goes to the stream (the register keeps nothing), and
  // says whether it was one; a sample upload is mostly these, so they go the short way, before
  // the port is decoded.
  bool store_stream_word(WORD port, WORD value) {
    constexpr WORD stream_pointer = data1_reg::globals << 5 | global_channel::stream_data;
    if ((regs_.pointer & 0xFF) != stream_pointer || (port != data1_port_ && port != data2_port_)) return false;
    scheduler_.render_awake_voices();
    streams_.store(port == data2_port_, value);
    return true;
  }
  [[gnu::noinline]] void write(Port port, WORD value);
  void render_what_changes(Port port, WORD value);
  bool changes_gains(int r, bool high, int ch, WORD value) const;
  void write_data0(bool high, WORD value);
  void write_data12(bool high, WORD value);

  const ChipOptions options_;
  const WORD data1_port_, data2_port_;
  RegisterFile& regs_;
  Voices& voices_;
  SampleStreams& streams_;
  EffectsEngine& effects_;
  BlockScheduler& scheduler_;
};

}  // namespace emu
