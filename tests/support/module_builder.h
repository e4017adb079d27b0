#pragma once
// Modules built by the tests, from one description of a cell:
//  - FixtureModule: the player's records in memory (the song record, the sample records and a
//    pattern storage of the usual three-level form), without loading anything;
//  - ModuleBytes: a MOD file byte by byte, for the loader's and the driver's tests, odd files
//    included;
//  - ModuleContent: a whole MOD file with the given order list, channels and cells, and one
//    short looped sample so that every note sounds (the render tests).
// Also a temporary directory to put files in, and the files of tests/data.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "loader/song.h"
#include "platform/types.h"
#include "support/chip_registers.h"

namespace test {

struct Note {
  WORD period = 0;  // 0: no note
  BYTE sample = 0;  // 0: none
  BYTE effect = 0;
  BYTE data = 0;
};

// The four bytes of a cell as a file holds them.
std::array<BYTE, 4> cell_bytes(const Note& note);
PT_NP make_cell(const Note& note);

// --- the player's records ---

class FixtureModule {
 public:
  // `order` is the played order list (its length is the song length); the pattern count is
  // its highest entry + 1 unless `patterns` is larger.
  FixtureModule(BYTE channels, std::vector<BYTE> order, BYTE patterns = 0);
  ~FixtureModule();  // the song, the samples and pt_pdata are cleared again
  FixtureModule(const FixtureModule&) = delete;
  FixtureModule& operator=(const FixtureModule&) = delete;

  void set(BYTE pattern, BYTE row, BYTE channel, const Note& note);
  // An uploaded sample record (number 1..31) with the given addresses.
  void set_sample(BYTE number, DWORD start, DWORD len, DWORD loop_start, DWORD loop_end, BYTE volume,
                  std::int16_t finetune = 0);

 private:
  std::vector<PT_NP> cells_;
  std::vector<PT_NP*> rows_;
  std::vector<PT_NP**> patterns_;
};

// channel[], play and the timer globals as play_init leaves them, without any port transfer.
void reset_player_records();

// --- files, byte by byte ---

// A 1084-byte header, all zero until set, with the given four-character tag.
class ModuleBytes {
 public:
  explicit ModuleBytes(const std::string& tag = "M.K.");

  void title(const std::string& text);  // at most 20 bytes
  void song_length(std::uint8_t length);
  void order(int position, std::uint8_t pattern);
  // Sample header `index` (0-30); counts in words, as the file holds them.
  void sample(int index, const std::string& name, std::uint16_t length_words, std::uint8_t finetune,
              std::uint8_t volume, std::uint16_t loop_start_words, std::uint16_t loop_length_words);
  // One cell of the pattern storage that follows the header, of a module of `channels`
  // channels; the file grows to hold it.
  void cell(BYTE channels, BYTE pattern, BYTE row, BYTE channel, const Note& note);
  void append(const std::vector<std::uint8_t>& more);
  void append_zeros(std::size_t count);

  std::vector<std::uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// --- whole files ---

struct ModuleCell {
  BYTE pattern;
  BYTE row;
  BYTE channel;
  WORD period;  // 0: no note
  BYTE sample;  // 0: none
  BYTE effect;
  BYTE data;
};

struct ModuleContent {
  BYTE channels = 4;  // 4 ("M.K."), 6 ("6CHN") or 8 ("8CHN")
  std::vector<BYTE> order = {0};
  std::vector<ModuleCell> cells;
};

// The file's bytes.
std::vector<BYTE> module_bytes(const ModuleContent& content);
void write_module(const std::string& path, const ModuleContent& content);

// A module that plays a note in every channel on row 0 and has `extra` cells besides.
ModuleContent sounding_module(std::vector<BYTE> order, std::vector<ModuleCell> extra, BYTE channels = 4);

// --- where files go and come from ---

// A fresh directory under the system's temporary directory, removed with everything in it.
class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::string& path() const { return path_; }
  // Writes `bytes` to the file `name` inside the directory; returns its full path.
  std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;

 private:
  std::string path_;
};

// The bytes of a file of tests/data.
std::vector<std::uint8_t> data_file(const std::string& name);
// The full path of a file of tests/data.
std::string data_path(const std::string& name);

}  // namespace test
