// The cost per frame of the chorus and reverb processors with both sends carrying sound, at
// the program's default presets (Chorus 1, Room 1), for several sizes of render call. The
// whole chip's budget at 1,200x real time is about 19 ns per frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "emu8000/effects_engine.h"

namespace {

void program_default_presets(emu::EffectsEngine& engine) {
  engine.write_init(3, 9, 0xE600);  // Chorus 1
  engine.write_init(3, 12, 0x03F6);
  engine.write_init(4, 3, 0xBC2C);
  engine.write_hwcf(4, 0, 0x0000);
  engine.write_hwcf(5, 0, 0x006D);
  // The two tables are read in step, so ids[k] names the register that receives room1[k], and
  // reordering one table alone would misprogram the reverb.
  const WORD ids[28] = {0x2403, 0x2405, 0x361F, 0x2407, 0x2614, 0x2616, 0x240F, 0x2417, 0x241F, 0x2607,
                        0x260F, 0x2617, 0x261D, 0x261F, 0x3401, 0x3403, 0x2409, 0x240B, 0x2411, 0x2413,
                        0x2419, 0x241B, 0x2601, 0x2603, 0x2609, 0x260B, 0x2611, 0x2613};
  const WORD room1[28] = {0xB488, 0xA450, 0x9550, 0x84B5, 0x383A, 0x3EB5, 0x72F4, 0x72A4, 0x7254, 0x7204,
                          0x7204, 0x7204, 0x4416, 0x4516, 0xA490, 0xA590, 0x842A, 0x852A, 0x842A, 0x852A,
                          0x8429, 0x8529, 0x8429, 0x8529, 0x8428, 0x8528, 0x8428, 0x8528};
  for (int k = 0; k < 28; ++k) {
    // The high byte picks the bank and the low five bits the register: 0x2614 gives bank 2,
    // register 20, and 0x361F falls through to bank 4, register 31.
    const int bank = ids[k] >> 8 == 0x24 ? 1 : ids[k] >> 8 == 0x26 ? 2 : ids[k] >> 8 == 0x34 ? 3 : 4;
    engine.write_init(bank, ids[k] & 0x1F, room1[k]);
  }
}

void BM_EffectsEngine(benchmark::State& state) {
  const auto chunk = static_cast<std::uint32_t>(state.range(0));
  constexpr std::uint32_t kFrames = 4096;
  std::vector<float> send(kFrames), out(2 * kFrames, 0.0f);
  std::uint32_t seed = 1;
  for (float& v : send) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<float>(static_cast<int>(seed >> 16) - 32768) * (32.0f / 255.0f);
  }
  emu::EffectsEngine engine;
  program_default_presets(engine);
  for (auto _ : state) {
    for (std::uint32_t at = 0; at < kFrames; at += chunk) {
      float* const to[2] = {out.data() + at, out.data() + kFrames + at};
      engine.process_planes(send.data() + at, send.data() + at, to, chunk);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kFrames);
}
BENCHMARK(BM_EffectsEngine)->Arg(1)->Arg(64)->Arg(4096);

// Both sends at 0: what the processors cost while they rest.
void BM_EffectsEngineResting(benchmark::State& state) {
  constexpr std::uint32_t kFrames = 4096;
  std::vector<float> silence(kFrames, 0.0f), out(2 * kFrames, 0.0f);
  emu::EffectsEngine engine;
  program_default_presets(engine);
  float* const to[2] = {out.data(), out.data() + kFrames};
  for (auto _ : state) {
    engine.process_planes(silence.data(), silence.data(), to, kFrames);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kFrames);
}
BENCHMARK(BM_EffectsEngineResting);

}  // namespace
