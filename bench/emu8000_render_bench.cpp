// What the emulated chip costs to render, in seconds of audio per second of CPU ("audio_s"):
// 4 and 8 sounding voices of 32, and 32 voices of which 4 sound. The card is set up by the
// program's own initialisation (reverb and chorus presets included) and every sounding voice
// sends 32 to chorus and reverb, as the player does by default.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "emu8000/emu8000.h"
#include "emu8000/interpolation_kernel.h"
#include "emu8000/kernel_set.h"
#include "hardware/card_setup.h"
#include "pc/io_bus.h"
#include "support/chip_registers.h"

namespace {

constexpr WORD data0 = test::standard620.data0, data1 = test::standard620.data1, data3 = test::standard620.data3;

// Every transfer takes 1 µs while the chip renders the frames that pass.
class BenchClock final : public pc::BusClock {
 public:
  explicit BenchClock(emu::Emu8000& chip) : chip_(chip) {}
  void transfer_done() override {
    ++microseconds_;
    const std::uint64_t due = microseconds_ * 44100 / 1000000;
    if (due > frames_) chip_.render(nullptr, static_cast<std::uint32_t>(due - frames_));
    frames_ = due;
  }

 private:
  emu::Emu8000& chip_;
  std::uint64_t microseconds_ = 0, frames_ = 0;
};

// The chip's registers straight through its ports, on no bus.
using Registers = test::ChipRegisters<test::DeviceTransfers>;

std::unique_ptr<emu::Emu8000> initialised_chip() {
  emu::ChipOptions options;
  options.dram_words = 0x80000;
  auto chip = std::make_unique<emu::Emu8000>(options);
  BenchClock clock(*chip);
  pc::system_bus().attach(*chip);
  pc::system_bus().set_clock(&clock);
  awe32Detect(0x620);
  awe32InitHardware();
  pc::system_bus().set_clock(nullptr);
  pc::system_bus().detach(*chip);
  return chip;
}

// A looped sample per sounding voice (a decaying mixture, 6000 words), started as the player
// starts a note, with sends of 32.
void start_voices(emu::Emu8000& chip, int sounding, int stride, BYTE send) {
  Registers registers({&chip}, test::standard620);
  constexpr DWORD length = 6000;
  for (int v = 0; v < sounding; ++v) {
    const DWORD start = 0x200010 + static_cast<DWORD>(v) * (length + 40);
    registers.write32(0x00, data1, 0x06000000);
    registers.write32(0x36, data1, start);
    for (DWORD k = 0; k < length; ++k) {
      const double x = std::sin(k * (0.05 + 0.01 * v)) * 9000 + std::sin(k * 0.31) * 3000;
      registers.write(0x3A, data1, static_cast<WORD>(static_cast<std::int16_t>(x)));
    }
    registers.write32(0x00, data1, 0);
    const WORD ch = static_cast<WORD>(v * stride);
    registers.write(static_cast<WORD>(0xA0 + ch), data1, 0x807F);
    // Pitches of module notes: C-2 of an 8363 Hz sample steps 0.19 words a frame (0xE000 is
    // one word, 0x1000 an octave), the eight voices up to about A#-2 (0.35 words).
    registers.write(ch, data3, static_cast<WORD>(0xB9AA + 0x0200 * v));
    registers.write(static_cast<WORD>(0x20 + ch), data3, 0xFF10);
    registers.write32(static_cast<WORD>(0xC0 + ch), data0,
                      static_cast<DWORD>(0x40 + 0x20 * (v % 4)) << 24 | (start + 999));
    registers.write32(static_cast<WORD>(0xE0 + ch), data0, static_cast<DWORD>(send) << 24 | (start + length - 1));
    registers.write32(static_cast<WORD>(0x20 + ch), data0, static_cast<DWORD>(send) << 8);
    registers.write32(ch, data1, start - 1);
    registers.write(static_cast<WORD>(0xA0 + ch), data1, 0xFF7F);
  }
}

// The voices that do not sound have played a note and been released: their engines run and
// their addresses move on.
void release_others(emu::Emu8000& chip, int sounding, int stride) {
  Registers registers({&chip}, test::standard620);
  for (int ch = 0; ch < 30; ++ch) {
    if (ch % stride == 0 && ch / stride < sounding) continue;
    const auto v = static_cast<WORD>(ch);
    registers.write(static_cast<WORD>(0xA0 + v), data1, 0x807F);
    registers.write(v, data3, 0xE000);
    registers.write(static_cast<WORD>(0x20 + v), data3, 0xFF00);
    registers.write32(static_cast<WORD>(0xC0 + v), data0, 0x80000000 | (0x200010 + 999));
    registers.write32(static_cast<WORD>(0xE0 + v), data0, 0x20000000 | (0x200010 + 5999));
    registers.write32(v, data1, 0x200010 - 1);
    registers.write(static_cast<WORD>(0xA0 + v), data1, 0xFF7F);
  }
  chip.render(nullptr, 4410);
  for (int ch = 0; ch < 30; ++ch)
    if (!(ch % stride == 0 && ch / stride < sounding)) registers.write(static_cast<WORD>(0xA0 + ch), data1, 0x807F);
}

void render_bench(benchmark::State& state, int sounding, int stride, BYTE send = 32, bool others = false) {
  auto chip = initialised_chip();
  start_voices(*chip, sounding, stride, send);
  if (others) release_others(*chip, sounding, stride);
  constexpr std::uint32_t frames = 4410;
  std::vector<std::int16_t> out(2 * frames);
  chip->render(nullptr, 44100);  // past the notes' onsets
  for (auto _ : state) {
    chip->render(out.data(), frames);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["audio_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * frames / 44100.0, benchmark::Counter::kIsRate);
}

void BM_Render4Voices(benchmark::State& state) { render_bench(state, 4, 8); }
void BM_Render8Voices(benchmark::State& state) { render_bench(state, 8, 4); }
void BM_Render4Of32Voices(benchmark::State& state) { render_bench(state, 4, 1, 32, true); }
// What the AVX2 kernels are worth: the same with the plain ones.
void BM_Render8VoicesPlainKernels(benchmark::State& state) {
  const emu::KernelSet before = emu::use_kernels(emu::KernelSet::plain);
  render_bench(state, 8, 4);
  emu::use_kernels(before);
}
// Where the time goes: the voices alone, with the effects processors at rest.
void BM_Render4VoicesNoSends(benchmark::State& state) { render_bench(state, 4, 8, 0); }
void BM_Render8VoicesNoSends(benchmark::State& state) { render_bench(state, 8, 4, 0); }

// The voices' inner loops alone, per voice-frame: one voice's 512 frames at pitches from 0.2 to
// 2.5 words a frame (module notes mostly step 0.2 to 0.8), steady or following its volume; and
// the mix of 1 to 8 voices' rows into the planes of the mix.
void BM_InterpolateRow(benchmark::State& state) {
  std::vector<std::int16_t> words(4096);
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = static_cast<std::int16_t>(i * 37);
  static float row[512], gain[512];
  for (std::size_t k = 0; k < 512; ++k) gain[k] = 20000.0F + 10.0F * static_cast<float>(k);
  const auto step = static_cast<std::uint32_t>(state.range(0));
  const float* following = state.range(1) ? gain : nullptr;
  for (auto _ : state) {
    emu::interpolate_row(words.data(), 4096, 0x8000, step, 512, following, 20000.0F, row);
    benchmark::ClobberMemory();
  }
  state.counters["voice_frames"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 512, benchmark::Counter::kIsRate);
}

void BM_MixRows(benchmark::State& state) {
  static float rows[8][512], planes[emu::mix_planes][512];
  const int voices = static_cast<int>(state.range(0));
  const float* row_data[8];
  float gains[8][emu::mix_planes];
  for (int v = 0; v < 8; ++v) {
    row_data[v] = rows[v];
    for (int o = 0; o < emu::mix_planes; ++o) gains[v][o] = 0.1F * static_cast<float>(o + 1);
  }
  float* plane_data[emu::mix_planes];
  for (int o = 0; o < emu::mix_planes; ++o) plane_data[o] = planes[o];
  for (auto _ : state) {
    emu::mix_rows(row_data, gains, voices, 512, plane_data);
    benchmark::ClobberMemory();
  }
  state.counters["voice_frames"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 512 * voices, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_InterpolateRow)
    ->ArgsProduct({{0x3333, 0x4CCC, 0x8000, 0xCCCC, 0x10000, 0x13333, 0x18000, 0x28000}, {0, 1}});
BENCHMARK(BM_MixRows)->DenseRange(1, 8);
BENCHMARK(BM_Render4Voices)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Render8Voices)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Render8VoicesPlainKernels)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Render4Of32Voices)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Render4VoicesNoSends)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Render8VoicesNoSends)->Unit(benchmark::kMicrosecond);
