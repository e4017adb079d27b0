// Measuring the sample DRAM, transfer by transfer, on a scripted sound memory: the pattern at
// the start of DRAM, the probes every 0x20000 words, and the three ways a search ends.
#include "hardware/dram_sizing.h"

#include <gtest/gtest.h>

#include <map>

#include "scripted_card.h"
#include "support/recording_bus.h"

namespace {

using Expected = test::ExpectedTransfers;
using test::standard620;
using Lines = std::vector<std::string>;

constexpr WORD D1 = 0xA20, D2 = 0xA22, PTR = 0xE22;

// Sound memory behind SMALW, SMALR and SMLD, with the one-word read prefetch. `size` words
// from 0x200000; beyond them a write lands `size` words lower when the memory mirrors, else
// it is lost and a read gives 0. A `broken` word always reads 0.
class ScriptedDram final : public pc::IoDevice {
 public:
  ScriptedDram(DWORD size, bool mirrors, DWORD broken = 0) : size_(size), mirrors_(mirrors), broken_(broken) {
    pc::system_bus().attach(*this);
  }
  ~ScriptedDram() override { pc::system_bus().detach(*this); }
  ScriptedDram(const ScriptedDram&) = delete;
  ScriptedDram& operator=(const ScriptedDram&) = delete;

  bool claims(WORD port) const override { return port == D1 || port == D2 || port == PTR; }
  WORD in16(WORD port) override {
    if (port != D1 || pointer_ != 0x3A) return 0;
    const WORD word = prefetched_;
    prefetched_ = load(read_address_++);
    return word;
  }
  void out16(WORD port, WORD value) override {
    if (port == PTR) {
      pointer_ = value;
    } else if (pointer_ == 0x3A && port == D1) {
      store(write_address_++, value);
    } else if (pointer_ == 0x34 || pointer_ == 0x36) {
      DWORD& address = pointer_ == 0x34 ? read_address_ : write_address_;
      address = port == D1 ? (address & 0xFFFF0000) | value : (address & 0xFFFF) | (DWORD{value} << 16);
    }
  }
  void out8(WORD, BYTE) override {}

 private:
  bool cell(DWORD address, DWORD& offset) const {
    offset = address - 0x200000;
    if (address < 0x200000 || size_ == 0) return false;
    if (offset >= size_) {
      if (!mirrors_) return false;
      offset %= size_;
    }
    return true;
  }
  WORD load(DWORD address) const {
    DWORD offset = 0;
    if (address == broken_ || !cell(address, offset)) return 0;
    const auto found = memory_.find(offset);
    return found == memory_.end() ? WORD{0} : found->second;
  }
  void store(DWORD address, WORD value) {
    DWORD offset = 0;
    if (cell(address, offset)) memory_[offset] = value;
  }

  DWORD size_;
  bool mirrors_;
  DWORD broken_;
  std::map<DWORD, WORD> memory_;
  WORD pointer_ = 0;
  DWORD read_address_ = 0, write_address_ = 0;
  WORD prefetched_ = 0x0BAD;
};

void pattern_written(Expected& e) {
  e.write32(0x36, D1, 0x00200000);
  e.write(0x3A, D1, 0xFFFF);
  e.write(0x3A, D1, 0xAAAA);
  e.write(0x3A, D1, 0x5555);
}

void probe_written(Expected& e, DWORD address) {
  e.write32(0x36, D1, address);
  for (int i = 0; i < 3; ++i) e.write(0x3A, D1, 0x1234);
}

// Sets the read address, then reads SMLD: the stale word first, then the words compared.
void read_back(Expected& e, DWORD address, std::initializer_list<WORD> words) {
  e.write32(0x34, D1, address);
  for (WORD word : words) e.read(0x3A, D1, word);
}

TEST(DramSizing, HalfAMegabyteThatMirrorsEndsWhenAProbeOverwritesTheStart) {
  test::use_card_ports(standard620);
  ScriptedDram dram(0x40000, true);
  test::RecordingBus recording;
  EXPECT_EQ(awe32SizeDram(), 0x40000u);
  Expected e(standard620);
  pattern_written(e);
  read_back(e, 0x200000, {0x0BAD, 0xFFFF, 0xAAAA, 0x5555});
  probe_written(e, 0x220000);
  read_back(e, 0x200000, {0x0000, 0xFFFF});
  read_back(e, 0x220000, {0xAAAA, 0x1234, 0x1234, 0x1234});
  probe_written(e, 0x240000);                // lands on 0x200000
  read_back(e, 0x200000, {0x0000, 0x1234});  // the probe's own words are not read
  EXPECT_EQ(recording.lines(), e.lines);
}

TEST(DramSizing, APatternThatDoesNotReadBackMeansNoDram) {
  test::use_card_ports(standard620);
  ScriptedDram dram(0xE00000, true, 0x200001);
  test::RecordingBus recording;
  EXPECT_EQ(awe32SizeDram(), 0u);
  Expected e(standard620);
  pattern_written(e);
  read_back(e, 0x200000, {0x0BAD, 0xFFFF, 0x0000});  // stops at the first mismatch
  EXPECT_EQ(recording.lines(), e.lines);
}

TEST(DramSizing, AProbeThatDoesNotReadBackEndsTheSearch) {
  test::use_card_ports(standard620);
  ScriptedDram dram(0x20000, false);
  test::RecordingBus recording;
  EXPECT_EQ(awe32SizeDram(), 0x20000u);
  Expected e(standard620);
  pattern_written(e);
  read_back(e, 0x200000, {0x0BAD, 0xFFFF, 0xAAAA, 0x5555});
  probe_written(e, 0x220000);
  read_back(e, 0x200000, {0x0000, 0xFFFF});
  read_back(e, 0x220000, {0xAAAA, 0x0000});
  EXPECT_EQ(recording.lines(), e.lines);
}

TEST(DramSizing, WhenEveryProbePassesTheLastIsAt0xFE0000) {
  test::use_card_ports(standard620);
  ScriptedDram dram(0xE00000, true);
  test::RecordingBus recording;
  EXPECT_EQ(awe32SizeDram(), 0xE00000u);
  Lines write_addresses;  // the high halves written to SMALW
  const Lines& lines = recording.lines();
  for (std::size_t i = 0; i + 2 < lines.size(); ++i)
    if (lines[i] == "out16 0e22 0036") write_addresses.push_back(lines[i + 2]);
  ASSERT_EQ(write_addresses.size(), 1u + 111u);
  EXPECT_EQ(write_addresses[1], "out16 0a22 0022");
  EXPECT_EQ(write_addresses.back(), "out16 0a22 00fe");
}

}  // namespace
