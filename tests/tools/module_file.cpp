/*
 * Builds a MOD file in memory and saves it. The buffer is sized from the order list and the
 * channel count and starts all zero; header, order, tag, cells and sample are then patched in at
 * fixed offsets, so a place no cell names stays an empty note. sounding_module only fills in
 * content, which module_bytes lays out and write_module puts on disk.
 */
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

std::vector<BYTE> module_bytes(const ModuleContent& content) {
  // The stored patterns run up to the highest number in the order: {0, 2} stores three. A cell's
  // pattern must lie below that count.
  const int patterns = content.order.empty() ? 1 : *std::max_element(content.order.begin(), content.order.end()) + 1;
  const std::size_t pattern_size = 64u * content.channels * 4;
  std::vector<BYTE> out(1084 + patterns * pattern_size + 2u * sample_words, 0);
  std::memcpy(out.data(), "render test", 11);
  // Sample 1: 64 words, volume 64, looped over its whole length.
  const std::size_t header = 20;
  std::memcpy(&out[header], "square", 6);
  put_word(out, header + 22, sample_words);
  out[header + 25] = 64;
  put_word(out, header + 26, 0);
  put_word(out, header + 28, sample_words);
  out[950] = static_cast<BYTE>(content.order.size());
  out[951] = 127;
  std::copy(content.order.begin(), content.order.end(), out.begin() + 952);
  const char* tag = content.channels == 8 ? "8CHN" : content.channels == 6 ? "6CHN" : "M.K.";
  std::memcpy(&out[1080], tag, 4);
  for (const ModuleCell& cell : content.cells) {
    // Pattern 1, row 2, channel 3 of 4 lands at 1084 + 1024 + 11 * 4 = 2152.
    const std::size_t at = 1084 + cell.pattern * pattern_size + (cell.row * content.channels + cell.channel) * 4u;
    // Sample 1 at period 428 (0x1AC) with effect 0 gives 01 AC 10.
    out[at] = static_cast<BYTE>((cell.sample & 0xF0) | ((cell.period >> 8) & 0x0F));
    out[at + 1] = static_cast<BYTE>(cell.period & 0xFF);
    out[at + 2] = static_cast<BYTE>(((cell.sample & 0x0F) << 4) | (cell.effect & 0x0F));
    out[at + 3] = cell.data;
  }
  const std::size_t samples = 1084 + patterns * pattern_size;
  for (std::size_t i = 0; i < 2u * sample_words; ++i) out[samples + i] = i % 32 < 16 ? 0x50 : 0xB0;
  return out;
}

void write_module(const std::string& path, const ModuleContent& content) {
  const std::vector<BYTE> bytes = module_bytes(content);
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

ModuleContent sounding_module(std::vector<BYTE> order, std::vector<ModuleCell> extra, BYTE channels) {
  ModuleContent content;
  content.channels = channels;
  content.order = std::move(order);
  // Periods fall by 20 a channel, 428, 408, 388, so the channels differ in pitch.
  for (BYTE c = 0; c < channels; ++c)
    content.cells.push_back(ModuleCell{0, 0, c, static_cast<WORD>(428 - 20 * c), 1, 0, 0});
  // These come last, so an extra cell for a place on row 0 replaces the note there.
  content.cells.insert(content.cells.end(), extra.begin(), extra.end());
  return content;
}

}  // namespace test
