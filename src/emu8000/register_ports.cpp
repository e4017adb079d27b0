/*
 * Carries out the CPU's port accesses on the register the pointer selects. A read first brings the
 * channel's voice up to date, then returns the voice's running value, a word computed on the spot
 * or the stored one. A write takes three steps in a fixed order: the sound still governed by the
 * old values is rendered, the word is stored in the register file, and then the voice, the streams
 * or the effects engine is told where the register concerns them.
 */
#include "emu8000/register_ports.h"

namespace emu {

namespace {

// Power-on configuration words, which already pass the drivers' detection.
constexpr WORD power_on_hwcf1 = 0x0059, power_on_hwcf2 = 0x0020;
constexpr WORD identification = 0x000C;

bool is_hwcf4_to_7(int ch, int* number) {
  switch (ch) {
    case global_channel::hwcf4: *number = 4; return true;
    case global_channel::hwcf5: *number = 5; return true;
    case global_channel::hwcf6: *number = 6; return true;
    case global_channel::hwcf7: *number = 7; return true;
    default: return false;
  }
}

}  // namespace

// The two port numbers are worked out once so that store_stream_word can compare a raw port
// without decoding it. The references are kept, so what they name must outlive this object.
RegisterPorts::RegisterPorts(const ChipOptions& options, RegisterFile& regs, Voices& voices, SampleStreams& streams,
                             EffectsEngine& effects, BlockScheduler& scheduler)
    : options_(options),
      data1_port_(static_cast<WORD>(options.base + (options.compact_layout ? 0x8 : 0x400))),
      data2_port_(static_cast<WORD>(options.base + (options.compact_layout ? 0xA : 0x402))),
      regs_(regs),
      voices_(voices),
      streams_(streams),
      effects_(effects),
      scheduler_(scheduler) {
  regs_.data1[data1_reg::globals][global_channel::hwcf1] = power_on_hwcf1;
  regs_.data1[data1_reg::globals][global_channel::hwcf2] = power_on_hwcf2;
}

WORD RegisterPorts::read(WORD port) { return read(decode(port)); }

WORD RegisterPorts::read_globals(bool high, int ch) {
  const WORD stored = high ? regs_.data2[data1_reg::globals][ch] : regs_.data1[data1_reg::globals][ch];
  switch (ch) {
    case global_channel::smalr:
    case global_channel::smarr:
    case global_channel::smalw:
    case global_channel::smarw:
      // Bits 30-24 read 0; EMPTY and FULL (bit 31) are never up: every transfer completes.
      return high ? static_cast<WORD>(stored & 0x00FF) : stored;
    case global_channel::stream_data: return streams_.fetch(high);
    default: break;
  }
  // The counter is the low 16 bits of the frame clock and wraps: at frame 70000 it reads 4464.
  if (high) {
    if (ch == global_channel::sample_counter) return static_cast<WORD>(scheduler_.clock_frames() & 0xFFFF);
    return stored;
  }
  // The configuration words read back scrambled.
  const WORD hwcf1 = regs_.hwcf(1), hwcf2 = regs_.hwcf(2), hwcf3 = regs_.hwcf(3);
  // With the power-on words and HWCF3 at 0 these read 0x0058, 0x0003 and 0x0000. In the HWCF2
  // word, bits 1, 2, 3 and 4 of HWCF3 land on bits 4, 6, 5 and 7.
  switch (ch) {
    case global_channel::hwcf1: return static_cast<WORD>((hwcf1 & 0xFE) | (hwcf3 & 0x01));
    case global_channel::hwcf2:
      return static_cast<WORD>(((hwcf2 >> 4) & 0x0E) | (hwcf1 & 0x01) | ((hwcf3 & 0x02) << 3) | ((hwcf3 & 0x04) << 4) |
                               ((hwcf3 & 0x08) << 2) | ((hwcf3 & 0x10) << 3));
    case global_channel::hwcf3: return static_cast<WORD>(hwcf2 & 0x1F);
    default: return stored;
  }
}

WORD RegisterPorts::read(Port port) {
  const int r = reg(), ch = channel();
  scheduler_.render_voice(ch);
  scheduler_.wake(ch);  // its address up to date
  const Voice& v = voices_[ch];
  const bool engine = regs_.engine_on(ch);
  switch (port) {
    case Port::data0_low:
    case Port::data0_high: {
      const bool high = port == Port::data0_high;
      // With the engine off the stored words are returned. The low word of PTRX holds the reverb
      // send, not a running value, so it comes from the store either way.
      if (engine) {
        switch (r) {
          case data0_reg::cpf: return high ? v.current_pitch() : v.fraction();
          case data0_reg::ptrx:
            if (high) return v.pitch_target();
            break;
          case data0_reg::cvcf: return high ? v.current_volume() : v.current_filter();
          case data0_reg::vtft: return high ? v.volume_target() : v.filter_target();
          default: break;
        }
      }
      return regs_.data0[r][ch][high ? 1 : 0];
    }
    case Port::data1:
    case Port::data2: {
      const bool high = port == Port::data2;
      if (r == data1_reg::ccca && engine) {
        const DWORD ca = v.current_address();
        // The control byte comes from the register, the address from the voice: stored 0x0400 with
        // the voice at 0x123456 reads 0x0412 here and 0x3456 below. An address over 24 bits would
        // spill into the control byte.
        if (high) return static_cast<WORD>((regs_.data2[r][ch] & 0xFF00) | (ca >> 16));
        return static_cast<WORD>(ca & 0xFFFF);
      }
      if (r == data1_reg::globals) return read_globals(high, ch);
      return high ? regs_.data2[r][ch] : regs_.data1[r][ch];
    }
    case Port::data3:
      if (r == data3_reg::identification) return identification;
      return regs_.data3[r][ch];
    case Port::pointer: {
      // High byte: a test register; bit 15 set, bit 12 the frame clock's lowest bit, the
      // rest varying with the clock.
      const std::uint64_t f = scheduler_.clock_frames();
      // At frame 5 with the pointer at 0x003A, 0x80 | 0x10 | 0x02 gives 0x92, and the port reads
      // 0x923A.
      const WORD clock = static_cast<WORD>(0x80 | ((f & 1) << 4) | ((f >> 1) & 0x0F));
      return static_cast<WORD>((clock << 8) | (regs_.pointer & 0xFF));
    }
    case Port::none: break;
  }
  return 0xFFFF;
}

void RegisterPorts::write_data0(bool high, WORD value) {
  const int r = reg(), ch = channel();
  // PSST, CSL and the low word of PTRX need no more than this store: pan, sends and loop points
  // are read from the register file.
  regs_.data0[r][ch][high ? 1 : 0] = value;
  Voice& v = voices_[ch];
  switch (r) {
    case data0_reg::cpf:
      if (high)
        v.current_pitch_written(value);
      else
        v.fraction_written(value);
      break;
    case data0_reg::ptrx:
      if (high) v.pitch_target_written(value);
      break;
    case data0_reg::cvcf:
      if (high)
        v.current_volume_written(value);
      else
        v.current_filter_written(value);
      break;
    case data0_reg::vtft:
      if (high)
        v.volume_target_written(value);
      else
        v.filter_target_written(value);
      break;
    default: break;
  }
}

void RegisterPorts::write_data12(bool high, WORD value) {
  const int r = reg(), ch = channel();
  // Bit 7 of DCYSUSV switches the engine, so its old state has to be taken before the store
  // overwrites it.
  const bool was_on = regs_.engine_on(ch);
  (high ? regs_.data2 : regs_.data1)[r][ch] = value;
  switch (r) {
    case data1_reg::ccca:
      // The high half also carries the control byte with the stream bits, so the streams are told
      // too; the low half is address alone.
      if (high) {
        voices_[ch].current_address_high_written(value);
        streams_.controls_written();
      } else {
        voices_[ch].current_address_low_written(value);
      }
      break;
    case data1_reg::globals: {
      int number = 0;
      if (is_hwcf4_to_7(ch, &number)) effects_.write_hwcf(number, high ? 1 : 0, value);
      break;
    }
    case data1_reg::init1: effects_.write_init(high ? 2 : 1, ch, value); break;
    case data1_reg::init3: effects_.write_init(high ? 4 : 3, ch, value); break;
    case data1_reg::dcysusv:
      // The same number in Data 2 is LFO1VAL, which is only stored.
      if (!high) voices_[ch].dcysusv_written(regs_, ch, was_on);
      break;
    case data1_reg::dcysus:
      if (!high) voices_[ch].dcysus_written(regs_, ch);
      break;
    default: break;
  }
}

// A gain of the mix (pan, chorus or reverb send) that the write changes.
bool RegisterPorts::changes_gains(int r, bool high, int ch, WORD value) const {
  // Compares with the stored word, so it must run before the store. PSST high going from 0x7F12 to
  // 0x7F34 moves only the loop start and returns false; 0x8012 would change the pan.
  const bool gain_byte = (high && (r == data0_reg::psst || r == data0_reg::csl)) || (!high && r == data0_reg::ptrx);
  return gain_byte && (regs_.data0[r][ch][high ? 1 : 0] >> 8) != (value >> 8);
}

// Before a write takes effect, what it reaches is rendered up to its frame: the voice of its
// channel; every voice for sound memory and the global switches; the whole block (with the
// gains so far) for the effects engine and a voice's gains. A resting voice written to wakes;
// the global registers belong to no voice.
void RegisterPorts::render_what_changes(Port port, WORD value) {
  const int r = reg(), ch = channel();
  const bool words = port == Port::data1 || port == Port::data2;
  int number = 0;
  if (words && r == data1_reg::globals) {
    if (is_hwcf4_to_7(ch, &number))
      scheduler_.finish_block();
    else
      scheduler_.render_awake_voices();
    return;
  }
  // Data 3 is kept out because its register numbers overlap those of Data 0: IFATN, number 1,
  // would pass for the low word of PTRX.
  if ((words && (r == data1_reg::init1 || r == data1_reg::init3)) ||
      (!words && port != Port::data3 && changes_gains(r, port == Port::data0_high, ch, value)))
    scheduler_.finish_block();
  else
    scheduler_.render_voice(ch);
  scheduler_.wake(ch);
}

void RegisterPorts::write(Port port, WORD value) {
  if (port != Port::pointer && port != Port::none) render_what_changes(port, value);
  switch (port) {
    case Port::data0_low: write_data0(false, value); break;
    case Port::data0_high: write_data0(true, value); break;
    case Port::data1: write_data12(false, value); break;
    case Port::data2: write_data12(true, value); break;
    case Port::data3:
      regs_.data3[reg()][channel()] = value;
      // The voice is handed the register file, not the value, so the store comes first. Numbers 6
      // and 7 are stored without telling it.
      if (reg() <= data3_reg::fm2frq2) voices_[channel()].sound_written(regs_, channel());
      break;
    case Port::pointer: regs_.pointer = value; break;
    case Port::none: break;
  }
}

}  // namespace emu
