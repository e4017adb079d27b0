// The cost of loading a module's header and patterns: the header read with its tag and sample
// records, and the storage with one read per pattern for the largest module the player takes
// (255 patterns of 8 channels, 510 kB of cells).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "loader/module_reader.h"
#include "support/module_builder.h"

namespace {

// A module file of `patterns` patterns of 8 channels, every cell byte 1, in a directory of its
// own that goes with the benchmark.
std::string write_module(const test::TemporaryDirectory& directory, int patterns) {
  test::ModuleBytes module("8CHN");
  module.song_length(1);
  module.order(0, static_cast<std::uint8_t>(patterns - 1));
  module.append(std::vector<std::uint8_t>(static_cast<std::size_t>(patterns) * 8 * 256, 1));
  return directory.write("bench.mod", module.bytes());
}

void BM_HeaderRead(benchmark::State& state) {
  const test::TemporaryDirectory directory;
  FileStream* file = file_open(write_module(directory, 1).c_str());
  for (auto _ : state) benchmark::DoNotOptimize(mod_headread(file));
  file_close(file);
}
BENCHMARK(BM_HeaderRead);

void BM_PatternStorageAndRead(benchmark::State& state) {
  const int patterns = static_cast<int>(state.range(0));
  const test::TemporaryDirectory directory;
  FileStream* file = file_open(write_module(directory, patterns).c_str());
  mod_headread(file);
  for (auto _ : state) {
    pt_pdata = mod_palloc(song.no_pattern, 64, song.no_channel);
    benchmark::DoNotOptimize(mod_pattread(file));
    mod_pfree(pt_pdata);
  }
  pt_pdata = nullptr;
  file_close(file);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * patterns * 8 * 256);
}
BENCHMARK(BM_PatternStorageAndRead)->Arg(1)->Arg(64)->Arg(255);

}  // namespace
