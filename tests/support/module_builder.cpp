/*
 * Builds test modules in two forms that share one cell encoding, cell_bytes. FixtureModule writes
 * the player's global records and lends them its own pattern storage, while ModuleBytes edits a
 * file image at fixed header offsets. module_bytes turns a ModuleContent into a full image in file
 * order: header, zeroed patterns, cells written into them, then the sample data. The rest puts
 * such images into a temporary directory and reads stored test files back.
 */
#include "support/module_builder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "player/player_state.h"

namespace test {

// Only the low 12 bits of the period and the low 4 of the effect are kept. Period 428 (0x1AC) with
// sample 1, effect 15 and data 6 gives 01 AC 1F 06.
std::array<BYTE, 4> cell_bytes(const Note& note) {
  return {static_cast<BYTE>((note.sample & 0xF0) | ((note.period >> 8) & 15)), static_cast<BYTE>(note.period & 0xFF),
          static_cast<BYTE>(((note.sample & 15) << 4) | (note.effect & 15)), note.data};
}

PT_NP make_cell(const Note& note) {
  const std::array<BYTE, 4> bytes = cell_bytes(note);
  PT_NP cell;
  // Copied as raw bytes, so the cell has the file's byte order in memory whatever fields PT_NP
  // declares.
  std::memcpy(&cell, bytes.data(), sizeof cell);
  return cell;
}

// --- the player's records ---

FixtureModule::FixtureModule(BYTE channels, std::vector<BYTE> order, BYTE patterns) {
  std::memset(&song, 0, sizeof song);
  std::memset(sample, 0, sizeof sample);
  const int highest = order.empty() ? 0 : *std::max_element(order.begin(), order.end());
  // Worked out as int, so that highest + 1 does not wrap at 255. An empty order list still gets
  // one pattern.
  const int count = std::max<int>(highest + 1, patterns);
  song.no_channel = channels;
  song.no_pattern = static_cast<BYTE>(count);
  song.no_position = static_cast<BYTE>(order.size());
  std::copy(order.begin(), order.end(), song.position);

  cells_.assign(static_cast<std::size_t>(count) * 64 * channels, PT_NP{});
  rows_.resize(static_cast<std::size_t>(count) * 64);
  patterns_.resize(static_cast<std::size_t>(count));
  // One flat block holds all cells; row r starts at r * channels, and pattern p at row p * 64. The
  // pointers stay good only while the vectors keep their size.
  for (std::size_t r = 0; r < rows_.size(); ++r) rows_[r] = &cells_[r * channels];
  for (std::size_t p = 0; p < patterns_.size(); ++p) patterns_[p] = &rows_[p * 64];
  pt_pdata = patterns_.data();
}

FixtureModule::~FixtureModule() {
  // The global must stop pointing at the vectors before they are destroyed, which follows this
  // body.
  pt_pdata = nullptr;
  std::memset(&song, 0, sizeof song);
  std::memset(sample, 0, sizeof sample);
}

void FixtureModule::set(BYTE pattern, BYTE row, BYTE channel_number, const Note& note) {
  pt_pdata[pattern][row][channel_number] = make_cell(note);
}

void FixtureModule::set_sample(BYTE number, DWORD start, DWORD len, DWORD loop_start, DWORD loop_end, BYTE volume,
                               std::int16_t finetune_units) {
  // The number is 1-based, as in a cell, and 0 would fall before the array.
  SAMPLE& s = sample[number - 1];
  s.start = start;
  s.len = len;
  s.loop_start = loop_start;
  s.loop_end = loop_end;
  s.volume = volume;
  s.finetune = finetune_units;
}

void reset_player_records() {
  // Everything is zeroed first, so only the values that start out nonzero are set below; channels
  // past the eighth keep pan 0.
  std::memset(channel, 0, sizeof channel);
  play = PLAYSTATE{};
  play.bpm = 125;
  play.speed = 6;
  play.pan = 255;
  play.patterndelay = 1;
  play.loopend = 63;
  const BYTE pans[8] = {255, 0, 0, 255, 255, 0, 0, 255};
  for (int i = 0; i < 8; ++i) {
    channel[i].pan = pans[i];
    channel[i].cutsample = 255;
  }
  clock_counter = 23863;
  clock_ticks = 0;
}

// --- files, byte by byte ---

ModuleBytes::ModuleBytes(const std::string& tag) : bytes_(1084, 0) {
  // A shorter tag leaves zero bytes behind it and a longer one is cut to four.
  for (std::size_t k = 0; k < 4 && k < tag.size(); ++k) bytes_[1080 + k] = static_cast<std::uint8_t>(tag[k]);
}

void ModuleBytes::title(const std::string& text) {
  for (std::size_t k = 0; k < 20 && k < text.size(); ++k) bytes_[k] = static_cast<std::uint8_t>(text[k]);
}

void ModuleBytes::song_length(std::uint8_t length) { bytes_[950] = length; }

void ModuleBytes::order(int position, std::uint8_t pattern) {
  // Positions 0 to 127 fill bytes 952 to 1079; position 128 would overwrite the tag.
  bytes_[952 + static_cast<std::size_t>(position)] = pattern;
}

void ModuleBytes::sample(int index, const std::string& name, std::uint16_t length_words, std::uint8_t finetune,
                         std::uint8_t volume, std::uint16_t loop_start_words, std::uint16_t loop_length_words) {
  // Each sample header takes 30 bytes after the 20-byte title, so index 30 starts at 920 and ends
  // just before the song length at 950.
  const std::size_t at = 20 + 30 * static_cast<std::size_t>(index);
  for (std::size_t k = 0; k < 22 && k < name.size(); ++k) bytes_[at + k] = static_cast<std::uint8_t>(name[k]);
  // 16-bit fields are stored high byte first: 64 becomes 00 40.
  auto put16 = [&](std::size_t offset, std::uint16_t value) {
    bytes_[at + offset] = static_cast<std::uint8_t>(value >> 8);
    bytes_[at + offset + 1] = static_cast<std::uint8_t>(value & 0xFF);
  };
  put16(22, length_words);
  bytes_[at + 24] = finetune;
  bytes_[at + 25] = volume;
  put16(26, loop_start_words);
  put16(28, loop_length_words);
}

void ModuleBytes::cell(BYTE channels, BYTE pattern, BYTE row, BYTE channel_number, const Note& note) {
  // For 4 channels, pattern 1, row 2, channel 3 is cell (64 + 2) * 4 + 3 = 267, at byte 1084 +
  // 1068 = 2152. Every call for one file must pass the same channel count, or the cells land in
  // different layouts.
  const std::size_t at = 1084 + ((static_cast<std::size_t>(pattern) * 64 + row) * channels + channel_number) * 4;
  // The file only grows, with zeros in the gap. Sample data must be appended after the last cell
  // that grows it, since a later cell would be written over that data.
  if (bytes_.size() < at + 4) bytes_.resize(at + 4, 0);
  const std::array<BYTE, 4> four = cell_bytes(note);
  std::copy(four.begin(), four.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at));
}

void ModuleBytes::append(const std::vector<std::uint8_t>& more) {
  bytes_.insert(bytes_.end(), more.begin(), more.end());
}

void ModuleBytes::append_zeros(std::size_t count) { bytes_.resize(bytes_.size() + count, 0); }

// --- whole files ---

namespace {

constexpr WORD square_words = 64;  // the one sample: 128 bytes, looped whole

}  // namespace

std::vector<BYTE> module_bytes(const ModuleContent& content) {
  const int patterns = content.order.empty() ? 1 : *std::max_element(content.order.begin(), content.order.end()) + 1;
  const BYTE channels = content.channels;
  // Channel counts other than 6 and 8 get the four-channel tag, so content.channels has to be 4, 6
  // or 8 for tag and cell layout to agree.
  ModuleBytes file(channels == 8 ? "8CHN" : channels == 6 ? "6CHN" : "M.K.");
  file.title("render test");
  file.sample(0, "square", square_words, 0, 64, 0, square_words);
  file.song_length(static_cast<BYTE>(content.order.size()));
  file.bytes()[951] = 127;
  for (std::size_t k = 0; k < content.order.size(); ++k) file.order(static_cast<int>(k), content.order[k]);
  // The whole pattern area is laid down first, so cells replace bytes in place and the sample
  // starts right behind it: at 1084 + 1024 = 2108 for one pattern of 4 channels. A cell in a
  // pattern beyond the order list's highest would push the sample further back.
  file.append_zeros(static_cast<std::size_t>(patterns) * 64 * channels * 4);
  for (const ModuleCell& c : content.cells)
    file.cell(channels, c.pattern, c.row, c.channel, Note{c.period, c.sample, c.effect, c.data});
  std::vector<BYTE> square(2U * square_words);
  // Sixteen bytes high, then sixteen low (+80 and -80 as signed bytes). The 128 bytes hold four
  // whole periods, so the loop joins without a break.
  for (std::size_t i = 0; i < square.size(); ++i) square[i] = i % 32 < 16 ? 0x50 : 0xB0;
  file.append(square);
  return file.bytes();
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
  // Each channel gets its own pitch: periods 428, 408, 388 and 368 for four channels. All use
  // sample 1 in pattern 0.
  for (BYTE c = 0; c < channels; ++c)
    content.cells.push_back(ModuleCell{0, 0, c, static_cast<WORD>(428 - 20 * c), 1, 0, 0});
  // Added after the notes, so an extra cell at the same place replaces the note there.
  content.cells.insert(content.cells.end(), extra.begin(), extra.end());
  return content;
}

// --- where files go and come from ---

TemporaryDirectory::TemporaryDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quenda-test-XXXXXX").string();
  // mkdtemp rewrites the X's in place, so pattern holds the real name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary directory");
  path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
  // With an error code remove_all reports a failure there instead of throwing out of the
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TemporaryDirectory::write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
  const std::string full = path_ + "/" + name;
  std::ofstream out(full, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state too, so this one test covers both open and
  // write.
  if (!out) throw std::runtime_error("cannot write " + full);
  return full;
}

std::string data_path(const std::string& name) { return std::string(QUENDA_TEST_DATA) + "/" + name; }

std::vector<std::uint8_t> data_file(const std::string& name) {
  std::ifstream in(data_path(name), std::ios::binary);
  if (!in) throw std::runtime_error("missing test data " + name);
  // Stream buffer iterators take every byte as it is, whitespace included.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace test
