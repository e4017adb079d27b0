// The speed of an offline render: a module played on the emulated machine for ten seconds of
// sound (start-up included), the bundled 4-channel one and an 8-channel one; and the sound
// files the frames go into.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "driver/run_sequence.h"
#include "host/machine.h"
#include "host/sound_file.h"
#include "pc/std_output_sink.h"

namespace {

constexpr std::uint64_t render_frames = 441000;  // ten seconds

std::string module_path(const char* relative) {
  const std::string here = __FILE__;
  return here.substr(0, here.rfind('/')) + "/../" + relative;
}

host::Machine* rendering = nullptr;

void render_ten_seconds() { rendering->run_until_frame(rendering->frames() + render_frames); }
void no_output(const char*, std::size_t) {}

void render_module_ten_seconds(benchmark::State& state, const char* relative) {
  std::string module = module_path(relative);
  std::string program = "quenda";
  std::vector<char*> argv = {program.data(), module.data(), nullptr};
  const RunControl control{[](int) {}, &render_ten_seconds, false};
  const pc::OutputSink previous = pc::set_output_sink(no_output);
  std::uint64_t frames = 0;
  for (auto _ : state) {
    host::Settings settings;
    settings.audio = host::Settings::Audio::none;
    host::Machine machine(settings);
    machine.set_frame_sink([&frames](const std::int16_t*, std::uint32_t count) { frames += count; });
    rendering = &machine;
    if (run_quenda(2, argv.data(), &control) != 0) state.SkipWithError("the module did not play");
    rendering = nullptr;
  }
  pc::set_output_sink(previous);
  benchmark::DoNotOptimize(frames);
  state.counters["audio_seconds_per_second"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * render_frames / 44100.0, benchmark::Counter::kIsRate);
}
void BM_RenderBundledModuleTenSeconds(benchmark::State& state) { render_module_ten_seconds(state, "data/strange.mod"); }
BENCHMARK(BM_RenderBundledModuleTenSeconds)->Unit(benchmark::kMillisecond);

void BM_RenderEightChannelModuleTenSeconds(benchmark::State& state) {
  render_module_ten_seconds(state, "tests/data/micromod-testmodfive.mod");
}
BENCHMARK(BM_RenderEightChannelModuleTenSeconds)->Unit(benchmark::kMillisecond);

// One second of frames into a WAV (0) or FLAC (1) file, or a WAV with a gain of 6 dB (2).
void BM_SoundFileSecond(benchmark::State& state) {
  const bool flac = state.range(0) == 1;
  const std::string path = "/tmp/quenda-bench-" + std::to_string(getpid()) + (flac ? ".flac" : ".wav");
  std::vector<std::int16_t> second(2 * 44100);
  for (std::size_t i = 0; i < second.size(); ++i) second[i] = static_cast<std::int16_t>((i * 2654435761u) >> 20);
  std::string error;
  auto file = host::SoundFile::create(path, error);
  if (!file) {
    state.SkipWithError(error.c_str());
    return;
  }
  if (state.range(0) == 2) file->set_gain(6);
  for (auto _ : state) file->write(second.data(), 44100);
  file.reset();  // never finished: removed
  state.counters["audio_seconds_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SoundFileSecond)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
