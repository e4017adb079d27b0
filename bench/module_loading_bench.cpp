// The cost of loading a module's header and patterns: the header read with its tag and sample
// records, and the storage with one read per pattern for the largest module the player takes
// (255 patterns of 8 channels, 510 kB of cells).
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "loader/module_reader.h"

namespace {

// A module file of `patterns` patterns of 8 channels, written once per benchmark.
std::string write_module(int patterns) {
  std::vector<char> bytes(1084 + static_cast<std::size_t>(patterns) * 8 * 256, 1);
  std::memset(bytes.data(), 0, 1084);
  std::memcpy(bytes.data() + 1080, "8CHN", 4);
  bytes[950] = 1;
  bytes[952] = static_cast<char>(patterns - 1);
  const std::string path =
      (std::filesystem::temp_directory_path() / ("quenda-bench-" + std::to_string(patterns) + ".mod")).string();
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

void BM_HeaderRead(benchmark::State& state) {
  const std::string path = write_module(1);
  FileStream* file = file_open(path.c_str());
  for (auto _ : state) benchmark::DoNotOptimize(mod_headread(file));
  file_close(file);
  std::filesystem::remove(path);
}
BENCHMARK(BM_HeaderRead);

void BM_PatternStorageAndRead(benchmark::State& state) {
  const int patterns = static_cast<int>(state.range(0));
  const std::string path = write_module(patterns);
  FileStream* file = file_open(path.c_str());
  mod_headread(file);
  for (auto _ : state) {
    pt_pdata = mod_palloc(song.no_pattern, 64, song.no_channel);
    benchmark::DoNotOptimize(mod_pattread(file));
    mod_pfree(pt_pdata);
  }
  pt_pdata = nullptr;
  file_close(file);
  std::filesystem::remove(path);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * patterns * 8 * 256);
}
BENCHMARK(BM_PatternStorageAndRead)->Arg(1)->Arg(64)->Arg(255);

}  // namespace
