// The pattern storage: the three linked blocks, the reads of the pattern data, the refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "loader/module_reader.h"
#include "pc/memory_blocks_testing.h"
#include "support/module_builder.h"

namespace {

class PatternStorage : public ::testing::Test {
 protected:
  PatternStorage() { clear(); }
  ~PatternStorage() override {
    memory_fail_after(-1);
    clear();
  }
  static void clear() {
    std::memset(&song, 0, sizeof song);
    std::memset(sample, 0, sizeof sample);
    pt_pdata = nullptr;
  }

  // Reads header and patterns of `bytes` as the driver does; the storage stays in pt_pdata.
  BYTE load(const std::vector<std::uint8_t>& bytes) {
    FileStream* file = file_open(dir_.write("module", bytes).c_str());
    EXPECT_NE(file, nullptr);
    EXPECT_EQ(mod_headread(file), 0);
    pt_pdata = mod_palloc(song.no_pattern, 64, song.no_channel);
    EXPECT_NE(pt_pdata, nullptr);
    const BYTE result = mod_pattread(file);
    file_close(file);
    return result;
  }

  test::TemporaryDirectory dir_;
};

TEST_F(PatternStorage, RowAndPatternLinks) {
  PT_NP*** storage = mod_palloc(2, 64, 4);
  ASSERT_NE(storage, nullptr);
  PT_NP* cells = storage[0][0];
  PT_NP** rows = storage[0];
  EXPECT_EQ(rows[64], cells + 256);  // pattern 1, row 0
  EXPECT_EQ(storage[1], rows + 64);
  EXPECT_EQ(&storage[1][2][3], cells + 267);
  EXPECT_EQ(&storage[1][63][3], cells + 511);
  for (int i = 0; i < 128; ++i) EXPECT_EQ(rows[i], cells + 4 * i) << i;
  for (int k = 0; k < 512; ++k) {
    const auto* byte = reinterpret_cast<const std::uint8_t*>(cells + k);
    ASSERT_EQ(byte[0] | byte[1] | byte[2] | byte[3], 0) << k;  // zero-filled
  }
  mod_pfree(storage);
}

TEST_F(PatternStorage, SixtyFourPatternsOfFourChannelsAre65536BytesOfDistinctCells) {
  PT_NP*** storage = mod_palloc(64, 64, 4);
  ASSERT_NE(storage, nullptr);
  const auto* first = reinterpret_cast<const std::uint8_t*>(&storage[0][0][0]);
  const auto* behind_last = reinterpret_cast<const std::uint8_t*>(&storage[63][63][3] + 1);
  EXPECT_EQ(behind_last - first, 65536);
  std::set<const PT_NP*> distinct;
  for (int p = 0; p < 64; ++p)
    for (int r = 0; r < 64; ++r)
      for (int c = 0; c < 4; ++c) distinct.insert(&storage[p][r][c]);
  EXPECT_EQ(distinct.size(), 16384u);
  storage[63][63][3].data = 0xAB;  // the last cell is writable
  mod_pfree(storage);
}

TEST_F(PatternStorage, PatternCountZeroGetsNoStorage) { EXPECT_EQ(mod_palloc(0, 64, 4), nullptr); }

TEST_F(PatternStorage, EveryRefusedBlockGivesNone) {
  for (int granted = 0; granted < 3; ++granted) {
    memory_fail_after(granted);
    EXPECT_EQ(mod_palloc(8, 64, 8), nullptr) << granted;
  }
  memory_fail_after(3);
  PT_NP*** storage = mod_palloc(8, 64, 8);
  EXPECT_NE(storage, nullptr);
  mod_pfree(storage);
}

TEST_F(PatternStorage, CellsAreStoredAsTheFileHoldsThem) {
  test::ModuleBytes module("6CHN");
  module.order(0, 1);
  module.append_zeros(2 * 6 * 256);
  // pattern 1, row 2, channel 3
  const std::size_t at = 1084 + ((64 * 1 + 2) * 6 + 3) * 4;
  module.bytes()[at] = 0x12;
  module.bytes()[at + 1] = 0x34;
  module.bytes()[at + 2] = 0x5C;
  module.bytes()[at + 3] = 0x0F;
  module.bytes()[1084 + 2 * 6 * 256 - 1] = 0x77;  // the last byte of the last cell
  ASSERT_EQ(load(module.bytes()), 0);
  const PT_NP& cell = pt_pdata[1][2][3];
  EXPECT_EQ(cell.period_hi * 256 + cell.period_lo, 0x234);
  EXPECT_EQ(cell.sam_hi * 16 + cell.sam_lo, 0x15);
  EXPECT_EQ(cell.effect, 0xC);
  EXPECT_EQ(cell.data, 0x0F);
  EXPECT_EQ(pt_pdata[1][63][5].data, 0x77);
  EXPECT_EQ(pt_pdata[1][2][2].data, 0);
  mod_pfree(pt_pdata);
}

TEST_F(PatternStorage, FileEndingInThePatternDataIsAShortRead) {
  test::ModuleBytes module("M.K.");
  module.order(0, 2);
  module.append_zeros(3 * 1024 - 1);
  EXPECT_NE(load(module.bytes()), 0);
  mod_pfree(pt_pdata);
}

TEST_F(PatternStorage, RealModules) {
  // baum-load: 2 patterns of 4 channels, then 210 bytes of samples. Its first cell is
  // 0x01 0xFC 0x1C 0x40 at 1084: period 0x1FC, sample 1, effect 0xC, parameter 0x40.
  ASSERT_EQ(load(test::data_file("bassoontracker-exodus-baum_load.mod")), 0);
  const PT_NP& cell = pt_pdata[0][0][0];
  EXPECT_EQ(cell.period_hi * 256 + cell.period_lo, 0x1FC);
  EXPECT_EQ(cell.sam_hi * 16 + cell.sam_lo, 1);
  EXPECT_EQ(cell.effect, 0xC);
  EXPECT_EQ(cell.data, 0x40);
  mod_pfree(pt_pdata);

  clear();
  // Stored as 4-channel half patterns, this file is shorter than 21 patterns of 8 channels.
  EXPECT_NE(load(test::data_file("libxmp-gidion_graveland.mod")), 0);
  mod_pfree(pt_pdata);
}

}  // namespace
