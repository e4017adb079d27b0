// The chip as a bus device: its six ports decoded to the register file, the streams to sound
// memory, and the rendering of blocks of frames from the 32 voices and the effects engine.
#include "emu8000/emu8000.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "emu8000/effects_engine.h"
#include "emu8000/interpolation_kernel.h"
#include "emu8000/register_file.h"
#include "emu8000/sound_memory.h"
#include "emu8000/voice.h"

namespace emu {

namespace {

enum class Port : std::uint8_t { data0_low, data0_high, data1, data2, data3, pointer, none };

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

struct Emu8000::State {
  explicit State(const ChipOptions& o)
      : options(o),
        memory(o.dram_words),
        data1_port(static_cast<WORD>(o.base + (o.compact_layout ? 0x8 : 0x400))),
        data2_port(static_cast<WORD>(o.base + (o.compact_layout ? 0xA : 0x402))) {
    regs.data1[data1_reg::globals][global_channel::hwcf1] = power_on_hwcf1;
    regs.data1[data1_reg::globals][global_channel::hwcf2] = power_on_hwcf2;
  }

  Port decode(WORD port) const {
    const WORD w = options.base;
    if (options.compact_layout) {
      const WORD offset = static_cast<WORD>(port - w);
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
    const WORD offset = static_cast<WORD>(port - w);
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

  int reg() const { return (regs.pointer >> 5) & 7; }
  int channel() const { return regs.pointer & 31; }

  // Whether a voice serves the stream of CCCA control `mode` (bits 26-24).
  bool stream_served(BYTE mode) const { return (served_modes >> (mode & 0x07)) & 1U; }

  // The modes the voices serve, one bit each, kept as CCCA is written.
  void controls_written() {
    served_modes = 0;
    for (int ch = 0; ch < channels; ++ch)
      served_modes = static_cast<std::uint8_t>(served_modes | 1U << (regs.control(ch) & 0x07));
  }

  DWORD stream_address(int ch) const { return regs.dword12(data1_reg::globals, ch) & 0xFFFFFF; }
  void set_stream_address(int ch, DWORD address) {
    regs.set_dword12(data1_reg::globals, ch, address & 0xFFFFFF);
  }

  void stream_store(bool right, WORD value) {
    const int address_channel = right ? global_channel::smarw : global_channel::smalw;
    if (!stream_served(static_cast<BYTE>(stream_mode | stream_write | (right ? stream_right : 0))))
      return;  // no voice serves the stream: the write is lost
    const DWORD address = stream_address(address_channel);
    memory.write(address, value);
    set_stream_address(address_channel, address + 1);
  }

  WORD stream_fetch(bool right) {
    const int address_channel = right ? global_channel::smarr : global_channel::smalr;
    WORD& prefetched = right ? prefetched_right : prefetched_left;
    const WORD value = prefetched;
    if (stream_served(static_cast<BYTE>(stream_mode | (right ? stream_right : 0)))) {
      const DWORD address = stream_address(address_channel);
      prefetched = static_cast<WORD>(memory.read(address));
      set_stream_address(address_channel, address + 1);
    }
    return value;
  }

  WORD read_globals(bool high, int ch) {
    const WORD stored = high ? regs.data2[data1_reg::globals][ch] : regs.data1[data1_reg::globals][ch];
    switch (ch) {
      case global_channel::smalr:
      case global_channel::smarr:
      case global_channel::smalw:
      case global_channel::smarw:
        // Bits 30-24 read 0; EMPTY and FULL (bit 31) are never up: every transfer completes.
        return high ? static_cast<WORD>(stored & 0x00FF) : stored;
      case global_channel::stream_data: return stream_fetch(high);
      default: break;
    }
    if (high) {
      if (ch == global_channel::sample_counter) return static_cast<WORD>(clock_frames() & 0xFFFF);
      return stored;
    }
    // The configuration words read back scrambled.
    const WORD hwcf1 = regs.hwcf(1), hwcf2 = regs.hwcf(2), hwcf3 = regs.hwcf(3);
    switch (ch) {
      case global_channel::hwcf1: return static_cast<WORD>((hwcf1 & 0xFE) | (hwcf3 & 0x01));
      case global_channel::hwcf2:
        return static_cast<WORD>(((hwcf2 >> 4) & 0x0E) | (hwcf1 & 0x01) | ((hwcf3 & 0x02) << 3) |
                                 ((hwcf3 & 0x04) << 4) | ((hwcf3 & 0x08) << 2) | ((hwcf3 & 0x10) << 3));
      case global_channel::hwcf3: return static_cast<WORD>(hwcf2 & 0x1F);
      default: return stored;
    }
  }

  WORD read(Port port) {
    const int r = reg(), ch = channel();
    bring_up(ch);
    wake(ch);  // its address up to date
    const Voice& v = voices[ch];
    const bool engine = regs.engine_on(ch);
    switch (port) {
      case Port::data0_low:
      case Port::data0_high: {
        const bool high = port == Port::data0_high;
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
        return regs.data0[r][ch][high ? 1 : 0];
      }
      case Port::data1:
      case Port::data2: {
        const bool high = port == Port::data2;
        if (r == data1_reg::ccca && engine) {
          const DWORD ca = v.current_address();
          if (high) return static_cast<WORD>((regs.data2[r][ch] & 0xFF00) | (ca >> 16));
          return static_cast<WORD>(ca & 0xFFFF);
        }
        if (r == data1_reg::globals) return read_globals(high, ch);
        return high ? regs.data2[r][ch] : regs.data1[r][ch];
      }
      case Port::data3:
        if (r == data3_reg::identification) return identification;
        return regs.data3[r][ch];
      case Port::pointer: {
        // High byte: a test register; bit 15 set, bit 12 the frame clock's lowest bit, the
        // rest varying with the clock.
        const std::uint64_t f = clock_frames();
        const WORD clock = static_cast<WORD>(0x80 | ((f & 1) << 4) | ((f >> 1) & 0x0F));
        return static_cast<WORD>((clock << 8) | (regs.pointer & 0xFF));
      }
      case Port::none: break;
    }
    return 0xFFFF;
  }

  void write_data0(bool high, WORD value) {
    const int r = reg(), ch = channel();
    regs.data0[r][ch][high ? 1 : 0] = value;
    Voice& v = voices[ch];
    switch (r) {
      case data0_reg::cpf:
        if (high) v.current_pitch_written(value);
        else v.fraction_written(value);
        break;
      case data0_reg::ptrx:
        if (high) v.pitch_target_written(value);
        break;
      case data0_reg::cvcf:
        if (high) v.current_volume_written(value);
        else v.current_filter_written(value);
        break;
      case data0_reg::vtft:
        if (high) v.volume_target_written(value);
        else v.filter_target_written(value);
        break;
      default: break;
    }
  }

  void write_data12(bool high, WORD value) {
    const int r = reg(), ch = channel();
    const bool was_on = regs.engine_on(ch);
    (high ? regs.data2 : regs.data1)[r][ch] = value;
    switch (r) {
      case data1_reg::ccca:
        voices[ch].current_address_written(regs.dword12(r, ch));
        if (high) controls_written();
        break;
      case data1_reg::globals: {
        int number = 0;
        if (is_hwcf4_to_7(ch, &number)) effects.write_hwcf(number, high ? 1 : 0, value);
        break;
      }
      case data1_reg::init1: effects.write_init(high ? 2 : 1, ch, value); break;
      case data1_reg::init3: effects.write_init(high ? 4 : 3, ch, value); break;
      case data1_reg::dcysusv:
        if (!high) voices[ch].dcysusv_written(regs, ch, was_on);
        break;
      case data1_reg::dcysus:
        if (!high) voices[ch].dcysus_written(regs, ch);
        break;
      default: break;
    }
  }

  // A gain of the mix (pan, chorus or reverb send) that the write changes.
  bool changes_gains(int r, bool high, int ch, WORD value) const {
    const bool gain_byte = (high && (r == data0_reg::psst || r == data0_reg::csl)) || (!high && r == data0_reg::ptrx);
    return gain_byte && (regs.data0[r][ch][high ? 1 : 0] >> 8) != (value >> 8);
  }

  // Before a write takes effect, what it reaches is rendered up to its frame: the voice of its
  // channel; every voice for sound memory and the global switches; the whole mix (with the
  // gains so far) for the effects engine and a voice's gains. A resting voice written to wakes;
  // the global registers belong to no voice.
  void before_write(Port port, WORD value) {
    const int r = reg(), ch = channel();
    const bool words = port == Port::data1 || port == Port::data2;
    int number = 0;
    if (words && r == data1_reg::globals) {
      if (is_hwcf4_to_7(ch, &number)) deliver();
      else bring_up_awake();
      return;
    }
    if ((words && (r == data1_reg::init1 || r == data1_reg::init3)) ||
        (!words && port != Port::data3 && changes_gains(r, port == Port::data0_high, ch, value)))
      deliver();
    else
      bring_up(ch);
    wake(ch);
  }

  // The stream takes its data word (the register keeps nothing); a sample upload is mostly
  // these, so they go the short way, before the port is decoded.
  bool stream_word(WORD port, WORD value) {
    constexpr WORD stream_pointer = data1_reg::globals << 5 | global_channel::stream_data;
    if ((regs.pointer & 0xFF) != stream_pointer || (port != data1_port && port != data2_port)) return false;
    bring_up_awake();
    stream_store(port == data2_port, value);
    return true;
  }

  [[gnu::noinline]] void write(Port port, WORD value) {
    if (port != Port::pointer && port != Port::none) before_write(port, value);
    switch (port) {
      case Port::data0_low: write_data0(false, value); break;
      case Port::data0_high: write_data0(true, value); break;
      case Port::data1: write_data12(false, value); break;
      case Port::data2: write_data12(true, value); break;
      case Port::data3: regs.data3[reg()][channel()] = value; break;
      case Port::pointer: regs.pointer = value; break;
      case Port::none: break;
    }
  }

  std::uint64_t clock_frames() const { return frames + owed; }

  // Frames are rendered in blocks. Within a block each voice renders its row only as far as
  // the frame of the next write that reaches it (or the block's end); the mix, the effects and
  // the output then take the whole block at once.
  void render(std::int16_t* out, std::uint32_t count) {
    deliver();
    while (count > 0) {
      owed = std::min(count, block_frames);
      const std::uint32_t n = owed;
      finish_block(out, false);
      if (out) out += 2 * n;
      count -= n;
    }
  }

  void pass(std::uint32_t count) {
    while (count > 0) {
      const std::uint32_t n = std::min(count, block_frames - owed);
      owed += n;
      count -= n;
      if (owed == block_frames) deliver();
    }
  }

  void deliver() { finish_block(nullptr, true); }

  // Which voices are awake, one bit each: a voice goes to rest or wakes only as it renders or
  // rests (bring_up) and when it is woken (wake), and the bit is set anew after each.
  void note_rest(int ch) {
    const std::uint32_t bit = 1U << ch;
    awake = voices[ch].resting() ? awake & ~bit : awake | bit;
  }

  void wake(int ch) {
    voices[ch].wake(regs, ch);
    note_rest(ch);
  }

  // Voice `ch` renders its row up to the frames passed.
  void bring_up(int ch) {
    const std::uint32_t from = voice_done[ch];
    if (from == owed) return;
    const std::uint32_t n = owed - from;
    Voice& v = voices[ch];
    float* const row = voice_rows[ch];
    voice_done[ch] = owed;
    if (v.resting()) {
      v.rest(regs, ch, frames + from, n);
    } else if (v.render_span(regs, ch, memory, frames + from, n, row + from, regs.audio_enabled())) {
      note_rest(ch);
      if (!row_sounded[ch]) std::fill(row, row + from, 0.0F);
      row_sounded[ch] = true;
      return;
    }
    note_rest(ch);
    if (row_sounded[ch]) std::fill(row + from, row + owed, 0.0F);
  }

  void bring_up_all() {
    for (int ch = 0; ch < channels; ++ch) bring_up(ch);
  }

  // Sound memory and the audio switch reach only the voices that are awake: a resting voice
  // reads nothing, and its rest is counted in one go when it is brought up.
  void bring_up_awake() {
    if (awake_done != owed) bring_up_each_awake();
  }

  // (Apart, so that a stream word that finds every voice up to date calls nothing.)
  [[gnu::noinline]] void bring_up_each_awake() {
    for (std::uint32_t left = awake; left != 0; left &= left - 1) bring_up(std::countr_zero(left));
    awake_done = owed;
  }

  // The frames passed, mixed from the voices that sounded in them: into `out`, to the output
  // (`to_output`), or dropped.
  void finish_block(std::int16_t* out, bool to_output) {
    const std::uint32_t n = owed;
    if (n == 0) return;
    bring_up_all();
    const float* rows[channels];
    float gains[channels][mix_planes];
    int sounding = 0;
    for (int ch = 0; ch < channels; ++ch) {
      if (!row_sounded[ch]) continue;
      rows[sounding] = voice_rows[ch];
      Voice::mix_gains(regs, ch, gains[sounding]);
      ++sounding;
    }
    frames += n;
    owed = 0;
    awake_done = 0;
    std::fill(std::begin(voice_done), std::end(voice_done), 0U);
    std::fill(std::begin(row_sounded), std::end(row_sounded), false);
    if (to_output && output) out = pcm;
    float* const planes[mix_planes] = {bus_left[0], bus_right[0], bus_left[1], bus_right[1], bus_left[2],
                                       bus_right[2]};
    mix_rows(rows, gains, sounding, n, planes);
    const float* const chorus_in[2] = {bus_left[1], bus_right[1]};
    const float* const reverb_in[2] = {bus_left[2], bus_right[2]};
    float* const mix[2] = {bus_left[0], bus_right[0]};
    effects.process_planes(chorus_in, reverb_in, mix, n);
    if (!out) return;
    // The mix and the effect returns at a quarter, saturated to 16 bits.
    output_frames(bus_left[0], bus_right[0], out, n);
    if (out == pcm) output(pcm, n);
  }

  ChipOptions options;
  RegisterFile regs;
  SoundMemory memory;
  const WORD data1_port, data2_port;  // where the stream's words come
  Voice voices[channels];
  EffectsEngine effects;
  WORD prefetched_left = 0, prefetched_right = 0;
  std::uint8_t served_modes = 0x01;  // at power-on every control is 0
  std::uint64_t frames = 0;  // rendered
  static constexpr std::uint32_t block_frames = max_span;
  std::uint32_t owed = 0;  // frames passed since, the block being played
  std::uint32_t voice_done[channels] = {};  // how far each voice has rendered its row
  std::uint32_t awake_done = 0;             // how far every voice awake has
  std::uint32_t awake = ~0U;                // the voices awake, one bit each (all at power-on)
  bool row_sounded[channels] = {};  // its row holds sound (zeros where it was silent)
  float voice_rows[channels][block_frames] = {};
  Emu8000::Output output;
  std::int16_t pcm[2 * block_frames] = {};
  float bus_left[3][block_frames] = {}, bus_right[3][block_frames] = {};  // dry, chorus, reverb
};

Emu8000::Emu8000(const ChipOptions& options) : state_(std::make_unique<State>(options)) {}
Emu8000::~Emu8000() = default;

bool Emu8000::claims(WORD port) const { return state_->decode(port) != Port::none; }

WORD Emu8000::in16(WORD port) { return state_->read(state_->decode(port)); }

void Emu8000::out16(WORD port, WORD value) {
  State& s = *state_;
  if (!s.stream_word(port, value)) s.write(s.decode(port), value);
}

// The chip has no byte transactions: a byte written to one of its ports is lost.
void Emu8000::out8(WORD, BYTE) {}

void Emu8000::render(std::int16_t* out, std::uint32_t frames) { state_->render(out, frames); }

void Emu8000::pass(std::uint32_t frames) { state_->pass(frames); }

void Emu8000::flush() { state_->deliver(); }

void Emu8000::set_output(Output output) { state_->output = std::move(output); }

std::uint64_t Emu8000::frames_rendered() const { return state_->clock_frames(); }

}  // namespace emu
