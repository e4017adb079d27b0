#include "module_file.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace test {
namespace {

constexpr WORD sample_words = 64;  // one sample of 128 bytes, looped whole

void put_word(std::vector<BYTE>& out, std::size_t at, WORD value) {
  out[at] = static_cast<BYTE>(value >> 8);
  out[at + 1] = static_cast<BYTE>(value & 0xFF);
}

}  // namespace

std::vector<BYTE> module_bytes(const ModuleSpec& spec) {
  const int patterns = spec.order.empty() ? 1 : *std::max_element(spec.order.begin(), spec.order.end()) + 1;
  const std::size_t pattern_size = 64u * spec.channels * 4;
  std::vector<BYTE> out(1084 + patterns * pattern_size + 2u * sample_words, 0);
  std::memcpy(out.data(), "render test", 11);
  // Sample 1: 64 words, volume 64, looped over its whole length.
  const std::size_t header = 20;
  std::memcpy(&out[header], "square", 6);
  put_word(out, header + 22, sample_words);
  out[header + 25] = 64;
  put_word(out, header + 26, 0);
  put_word(out, header + 28, sample_words);
  out[950] = static_cast<BYTE>(spec.order.size());
  out[951] = 127;
  std::copy(spec.order.begin(), spec.order.end(), out.begin() + 952);
  const char* tag = spec.channels == 8 ? "8CHN" : spec.channels == 6 ? "6CHN" : "M.K.";
  std::memcpy(&out[1080], tag, 4);
  for (const CellSpec& cell : spec.cells) {
    const std::size_t at = 1084 + cell.pattern * pattern_size + (cell.row * spec.channels + cell.channel) * 4u;
    out[at] = static_cast<BYTE>((cell.sample & 0xF0) | ((cell.period >> 8) & 0x0F));
    out[at + 1] = static_cast<BYTE>(cell.period & 0xFF);
    out[at + 2] = static_cast<BYTE>(((cell.sample & 0x0F) << 4) | (cell.effect & 0x0F));
    out[at + 3] = cell.data;
  }
  const std::size_t samples = 1084 + patterns * pattern_size;
  for (std::size_t i = 0; i < 2u * sample_words; ++i) out[samples + i] = i % 32 < 16 ? 0x50 : 0xB0;
  return out;
}

void write_module(const std::string& path, const ModuleSpec& spec) {
  const std::vector<BYTE> bytes = module_bytes(spec);
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

ModuleSpec sounding_module(std::vector<BYTE> order, std::vector<CellSpec> extra, BYTE channels) {
  ModuleSpec spec;
  spec.channels = channels;
  spec.order = std::move(order);
  for (BYTE c = 0; c < channels; ++c)
    spec.cells.push_back(CellSpec{0, 0, c, static_cast<WORD>(428 - 20 * c), 1, 0, 0});
  spec.cells.insert(spec.cells.end(), extra.begin(), extra.end());
  return spec;
}

}  // namespace test
