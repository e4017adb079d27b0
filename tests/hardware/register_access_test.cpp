// Register access by ID: which pointer each ID writes, which data ports follow, in what order;
// the same pointer and ports as the other accesses see them; and the wait on the sample
// counter against counters that run and that stand still.
#include "hardware/register_access.h"

#include <gtest/gtest.h>

#include "pc/interrupt_state.h"
#include "scripted_card.h"
#include "support/case_names.h"
#include "support/recording_bus.h"

namespace {

using hwtest::ScriptedCard;
using test::ChipPorts;
using test::compact620;
using test::standard620;
using Lines = std::vector<std::string>;

// Each test selects a port layout, puts a ScriptedCard behind it and compares the recorded
// transfers or computed ports with fixed values. The access tests cover word and double-word reads
// and writes, first by their traces, then by the address functions, then by the interrupt state
// during the transfers. The wait tests replace the sample counter by a function of the read
// number, so the length of a wait is an exact number of reads and does not depend on time.
enum class Op { w, rw, dw, rdw };

struct AccessCase {
  const char* what;
  ChipPorts ports;
  Op op;
  DWORD value;  // written, or expected as the result of a read
  // In the IDs used here bits 14-12 and bits 4-0 make up the pointer, bits 11-10 choose the data
  // base, and bit 9 moves a word access to the port 2 higher. 0x5605 has 5 in bits 14-12 and voice
  // 5, so its pointer is 5 * 0x20 + 5 = 0xA5; bits 11-10 give Data 1 and bit 9 makes that Data 2.
  WORD reg;
  Lines lines;
};

void PrintTo(const AccessCase& c, std::ostream* out) { *out << c.what; }

class AccessOperations : public testing::TestWithParam<AccessCase> {};

TEST_P(AccessOperations, WriteThePointerThenTransferAtTheDataPorts) {
  const AccessCase& c = GetParam();
  test::use_card_ports(c.ports);
  // Low halves read 0x1234 and high halves 0xABCD; Data 3 reads 0x000C.
  ScriptedCard card(c.ports, [&](WORD port, WORD) -> WORD {
    if (port == c.ports.data3) return 0x000C;
    // Bit 1 of the address marks the high half in both layouts: 0x622 and 0xA22 in the standard
    // one, 0x626 and 0x62A in the compact one. Data 3 has to be answered before this test.
    return (port & 2) != 0 ? 0xABCD : 0x1234;
  });
  test::RecordingBus recording;
  switch (c.op) {
    case Op::w: awe32RegW(static_cast<WORD>(c.value), c.reg); break;
    case Op::rw: EXPECT_EQ(awe32RegRW(c.reg), c.value); break;
    case Op::dw: awe32RegDW(c.value, c.reg); break;
    case Op::rdw: EXPECT_EQ(awe32RegRDW(c.reg), c.value); break;
  }
  // The whole trace is compared, so an additional transfer fails as surely as a wrong one.
  EXPECT_EQ(recording.lines(), c.lines);
}

// A double word goes low half first, then high half at the next port: 0x06000000 is written as
// 0x0000 and 0x0600. The compact layout changes the port addresses but not the pointer value:
// DCYSUSV voice 3 selects 0xA3 in both.
INSTANTIATE_TEST_SUITE_P(
    ByRegister, AccessOperations,
    testing::Values(
        AccessCase{"DCYSUSV voice 3", standard620, Op::w, 0x0080, 0x5403, {"out16 0e22 00a3", "out16 0a20 0080"}},
        AccessCase{
            "LFO1VAL voice 5 on Data 2", standard620, Op::w, 0x0000, 0x5605, {"out16 0e22 00a5", "out16 0a22 0000"}},
        AccessCase{"IP voice 31 on Data 3", standard620, Op::w, 0xE000, 0x081F, {"out16 0e22 001f", "out16 0e20 e000"}},
        AccessCase{"IFATN voice 30", standard620, Op::w, 0x00FF, 0x181E, {"out16 0e22 003e", "out16 0e20 00ff"}},
        AccessCase{"INIT4 channel 31", standard620, Op::w, 0x9570, 0x361F, {"out16 0e22 007f", "out16 0a22 9570"}},
        AccessCase{
            "DCYSUSV voice 3, compact", compact620, Op::w, 0x0080, 0x5403, {"out16 062e 00a3", "out16 0628 0080"}},
        AccessCase{
            "LFO1VAL voice 5, compact", compact620, Op::w, 0x0001, 0x5605, {"out16 062e 00a5", "out16 062a 0001"}},
        AccessCase{"WC", standard620, Op::rw, 0xABCD, 0x161B, {"out16 0e22 003b", "in16 0a22 abcd"}},
        AccessCase{"identification word", standard620, Op::rw, 0x000C, 0x7800, {"out16 0e22 00e0", "in16 0e20 000c"}},
        AccessCase{"HWCF1", standard620, Op::rw, 0x1234, 0x141D, {"out16 0e22 003d", "in16 0a20 1234"}},
        AccessCase{"DCYSUSV and LFO1VAL voice 7",
                   standard620,
                   Op::dw,
                   0x0000807F,
                   0x5407,
                   {"out16 0e22 00a7", "out16 0a20 807f", "out16 0a22 0000"}},
        AccessCase{"PTRX voice 2",
                   standard620,
                   Op::dw,
                   0x40000000,
                   0x1002,
                   {"out16 0e22 0022", "out16 0620 0000", "out16 0622 4000"}},
        AccessCase{"CCCA voice 5",
                   standard620,
                   Op::dw,
                   0x06000000,
                   0x0405,
                   {"out16 0e22 0005", "out16 0a20 0000", "out16 0a22 0600"}},
        AccessCase{"SMALW",
                   standard620,
                   Op::dw,
                   0x00200000,
                   0x1416,
                   {"out16 0e22 0036", "out16 0a20 0000", "out16 0a22 0020"}},
        AccessCase{"bit 9 of a Data 2 ID ignored",
                   standard620,
                   Op::dw,
                   0x12345678,
                   0x5600,
                   {"out16 0e22 00a0", "out16 0a20 5678", "out16 0a22 1234"}},
        AccessCase{"VTFT voice 31, compact",
                   compact620,
                   Op::dw,
                   0x0000FFFF,
                   0x301F,
                   {"out16 062e 007f", "out16 0624 ffff", "out16 0626 0000"}},
        AccessCase{"PTRX voice 4, low half read first",
                   standard620,
                   Op::rdw,
                   0xABCD1234,
                   0x1004,
                   {"out16 0e22 0024", "in16 0620 1234", "in16 0622 abcd"}}),
    test::NamedByPrinting{});

// data_port serves word accesses and dword_port double-word ones. They differ where bit 9 of the
// ID is set: WC is at 0xA22 as a word, but a double word there starts at 0xA20.
struct PortCase {
  const char* what;
  test::ChipPorts ports;
  WORD reg;
  WORD pointer, data_port, dword_port;
};

TEST(AccessOperations, PointerAndPortsOfAnId) {
  // clang-format off
  const PortCase cases[] = {
      {"DCYSUSV voice 3", standard620, 0x5403, 0x00A3, 0x0A20, 0x0A20},
      {"WC on Data 2", standard620, 0x161B, 0x003B, 0x0A22, 0x0A20},
      {"CSL voice 30", standard620, 0x701E, 0x00FE, 0x0620, 0x0620},
      {"IP voice 31 on Data 3", standard620, 0x081F, 0x001F, 0x0E20, 0x0E20},
      {"register 1 channel 28 of Data 1, compact", compact620, 0x141C, 0x003C, 0x0628, 0x0628},
      {"LFO1VAL voice 5, compact", compact620, 0x5605, 0x00A5, 0x062A, 0x0628},
  };
  // clang-format on
  for (const PortCase& c : cases) {
    // The layout is set for each case because the table mixes both, and the port functions answer
    // for the layout in force.
    test::use_card_ports(c.ports);
    EXPECT_EQ(awe32PointerPort(), c.ports.pointer) << c.what;
    EXPECT_EQ(awe32Pointer(c.reg), c.pointer) << c.what;
    EXPECT_EQ(awe32DataPort(c.reg), c.data_port) << c.what;
    EXPECT_EQ(awe32DwordPort(c.reg), c.dword_port) << c.what;
  }
}

TEST(AccessOperations, EveryTransferOfAnAccessHoldsInterruptsOff) {
  test::use_card_ports(standard620);
  ScriptedCard card(standard620);
  hwtest::SectionProbe probe;
  awe32RegW(1, 0x5403);
  awe32RegRW(0x161B);
  awe32RegDW(2, 0x1002);
  awe32RegRDW(0x1004);
  // Two transfers for each word access and three for each double-word access make 2 + 2 + 3 + 3 =
  // 10. The count also proves that the probe saw the transfers, without which the zero below would
  // mean nothing.
  EXPECT_EQ(probe.transfers, 10);
  EXPECT_EQ(probe.unshielded, 0);
  // Interrupts must be on again after the last access, so no section is left open.
  EXPECT_TRUE(pc::interrupts_enabled());
}

// WC reads as `counter(n)` at its n-th read (from 0).
struct CountingWc {
  std::function<WORD(int)> counter;
  int reads = 0;
  // The counter moves by reads, not by time, and the increment after use makes the first read
  // number 0.
  WORD read() { return counter(reads++); }
};

struct WaitCase {
  const char* what;
  std::function<WORD(int)> counter;
  WORD n;
  // The total includes the read that fixes the starting tick.
  int reads;       // WC reads the wait makes
  WORD last_read;  // the value it returns on
};

void PrintTo(const WaitCase& c, std::ostream* out) { *out << c.what; }

class SampleCounterWait : public testing::TestWithParam<WaitCase> {};

TEST_P(SampleCounterWait, ReadsWcUntilTheTargetOrUntilItStandsStill) {
  const WaitCase& c = GetParam();
  test::use_card_ports(standard620);
  CountingWc wc{c.counter};
  ScriptedCard card(standard620, [&](WORD port, WORD pointer) -> WORD {
    // Any read other than WC gets 0xDEAD and is not counted, so a wait that looked at the wrong
    // register would miss its expected number of reads.
    return port == 0xA22 && pointer == 0x3B ? wc.read() : WORD{0xDEAD};
  });
  test::RecordingBus recording;
  wc_wait(c.n);
  EXPECT_EQ(wc.reads, c.reads);
  const Lines& lines = recording.lines();
  // Each reading costs two transfers, since the pointer is written again every time. The assertion
  // also keeps lines.back() below from being used on an empty trace.
  ASSERT_EQ(lines.size(), 2u * static_cast<unsigned>(c.reads));
  for (std::size_t i = 0; i < lines.size(); i += 2) EXPECT_EQ(lines[i], "out16 0e22 003b");
  EXPECT_EQ(lines.back(), test::trace_line(pc::Transfer::in16, 0xA22, c.last_read));
}

// From 0xFFFD five ticks lead to 0x0002, which reads 15 to 17 show; the wait returns on read 16,
// the 17th counting from 0. Zero ticks still take two reads. In the last case 9 first appears at
// read 6 and the target 10 never comes, so the standstill limit ends the wait.
INSTANTIATE_TEST_SUITE_P(
    Counters, SampleCounterWait,
    testing::Values(
        // 16384 reads in a row give what the read before them gave: the wait ends.
        WaitCase{"stuck", [](int) { return WORD{0x4321}; }, 2, 2 + 16384, 0x4321},
        // Steps every 3 reads: s s s s+1 s+1 s+1 ... and the target wraps past 0xFFFF.
        WaitCase{"running, across the wrap", [](int i) { return static_cast<WORD>(0xFFFD + i / 3); }, 5, 17, 0x0002},
        WaitCase{"zero ticks", [](int i) { return static_cast<WORD>(0x0100 + i / 3); }, 0, 2, 0x0100},
        // Runs from 7 to 9, then stands at 9 one short of the target 10.
        WaitCase{"stops short", [](int i) { return static_cast<WORD>(i < 9 ? 7 + i / 3 : 9); }, 3, 8 + 16384, 0x0009}),
    test::NamedByPrinting{});

}  // namespace
