// The FM pass-through voices on and off, with the waits on Pointer bit 12 and their bounds;
// the send-byte patches, each one access that writes both halves back.
#include "hardware/fm_and_sends.h"

#include <gtest/gtest.h>

#include "pc/interrupt_state.h"
#include "scripted_card.h"
#include "support/case_names.h"
#include "support/recording_bus.h"

namespace {

using Expected = test::ExpectedTransfers;
using hwtest::ScriptedCard;
using test::standard620;
using Lines = std::vector<std::string>;

// The tests run the FM and send functions against a ScriptedCard, which answers each port read
// from a lambda, while a RecordingBus logs the transfers for comparison with an exact list. The
// port layout is set first, since both the functions and the card depend on it. Send cases also
// watch the interrupt state, because a patch reads a register and writes it back. FM cases script
// the Pointer port, whose bit 12 decides how long the set-up waits.
constexpr WORD D0 = 0x620, D1 = 0xA20, D3 = 0xE20, PTR = 0xE22;

// The hook is a free function without arguments, so its counter lives at namespace scope. It
// outlasts a case, and each case therefore resets it before the call.
int sections_ended = 0;
void count_section_end() { ++sections_ended; }

enum class Send { chorus, reverb, pan };

// low and high are what the card returns; lines is the complete trace, including the half that is
// written back unchanged.
struct SendCase {
  Send send;
  WORD oscillator;
  BYTE level;
  WORD low, high;  // the halves as the register reads
  Lines lines;
};

// gtest finds this overload through the namespace of SendCase. The voice number keeps the two
// chorus cases apart, and likewise the two reverb cases.
void PrintTo(const SendCase& c, std::ostream* out) {
  *out << (c.send == Send::chorus ? "chorus" : c.send == Send::reverb ? "reverb" : "pan") << " voice " << c.oscillator;
}

class SendPatch : public testing::TestWithParam<SendCase> {};

TEST_P(SendPatch, RewritesBothHalvesLowFirstInOneAccess) {
  const SendCase& c = GetParam();
  test::use_card_ports(standard620);
  // A patch reads two ports, so whatever is not the low half at D0 is answered with the high half.
  ScriptedCard card(standard620, [&](WORD port, WORD) -> WORD { return port == D0 ? c.low : c.high; });
  test::RecordingBus recording;
  hwtest::SectionProbe probe;
  sections_ended = 0;
  // The hook is in place just for the call, and the previous one is put back so that later tests
  // are not counted.
  const pc::SectionEndHook previous = pc::set_section_end_hook(count_section_end);
  switch (c.send) {
    case Send::chorus: awe32SetChorusLevel(c.oscillator, c.level); break;
    case Send::reverb: awe32SetReverbLevel(c.oscillator, c.level); break;
    case Send::pan: awe32SetPan(c.oscillator, c.level); break;
  }
  pc::set_section_end_hook(previous);
  EXPECT_EQ(recording.lines(), c.lines);
  EXPECT_EQ(probe.unshielded, 0);
  // This is stricter than the check above it: one interrupts-off section per half would also
  // shield every transfer, but it would end two sections and leave a gap between the halves.
  EXPECT_EQ(sections_ended, 1);
}

// The pointer is the register's first pointer plus the voice: 0xE0 + 5 = 0xE5 for CSL, 0x20 + 30 =
// 0x3E for PTRX, 0xC0 + 31 = 0xDF for PSST. Chorus and pan replace the top byte of the high half,
// as in 0x7734 to 0x4034; reverb replaces the upper byte of the low half, as in 0x1234 to 0x8034.
INSTANTIATE_TEST_SUITE_P(
    Sends, SendPatch,
    testing::Values(
        // CSL 0x77345678, chorus 0x40: 0x40345678.
        SendCase{Send::chorus,
                 5,
                 0x40,
                 0x5678,
                 0x7734,
                 {"out16 0e22 00e5", "in16 0620 5678", "out16 0620 5678", "in16 0622 7734", "out16 0622 4034"}},
        SendCase{Send::chorus,
                 31,
                 0xFF,
                 0xFFF8,
                 0x1200,
                 {"out16 0e22 00ff", "in16 0620 fff8", "out16 0620 fff8", "in16 0622 1200", "out16 0622 ff00"}},
        // PTRX 0xABCD1234, reverb 0x80: 0xABCD8034.
        SendCase{Send::reverb,
                 0,
                 0x80,
                 0x1234,
                 0xABCD,
                 {"out16 0e22 0020", "in16 0620 1234", "out16 0620 8034", "in16 0622 abcd", "out16 0622 abcd"}},
        SendCase{Send::reverb,
                 30,
                 0x00,
                 0xFFFF,
                 0x4828,
                 {"out16 0e22 003e", "in16 0620 ffff", "out16 0620 00ff", "in16 0622 4828", "out16 0622 4828"}},
        // PSST 0xFFFFFFE0, pan 0: 0x00FFFFE0.
        SendCase{Send::pan,
                 31,
                 0x00,
                 0xFFE0,
                 0xFFFF,
                 {"out16 0e22 00df", "in16 0620 ffe0", "out16 0620 ffe0", "in16 0622 ffff", "out16 0622 00ff"}}),
    test::NamedByPrinting{});

// The Pointer port reads `bit12(n)` (as bit 12 of the status word) at its n-th read.
struct FmCase {
  const char* what;
  // A plain function pointer takes lambdas without captures, so the answer depends on the read
  // number alone. The card and the expected trace can therefore both evaluate it and agree.
  bool (*bit12)(int);
  int rise_reads, fall_reads;  // reads of the first wait (for a 1) and the second (for a 0)
};

void PrintTo(const FmCase& c, std::ostream* out) { *out << c.what; }

class FmPassThrough : public testing::TestWithParam<FmCase> {};

TEST_P(FmPassThrough, SetsUpBothVoicesAndWritesThePitchOnAFallOfBit12) {
  const FmCase& c = GetParam();
  test::use_card_ports(standard620);
  int pointer_reads = 0;
  ScriptedCard card(standard620, [&](WORD port, WORD pointer) -> WORD {
    if (port != PTR) return 0;
    // 0x9000 is 0x8000 with bit 12 added. The selected pointer shows in the low bits, so with 0x3E
    // selected a read gives 0x903E or 0x803E. The counter must advance exactly once per read.
    return static_cast<WORD>((c.bit12(pointer_reads++) ? 0x9000 : 0x8000) | pointer);
  });
  test::RecordingBus recording;
  awe32InitFM();

  Expected e(standard620);
  e.write(0xBE, D1, 0x0080);
  e.write32(0xDE, D0, 0xFFFFFFE0);
  e.write32(0xFE, D0, 0x00FFFFE8);
  e.write32(0x3E, D0, 0x00000000);
  e.write32(0x1E, D0, 0x00000000);
  e.write32(0x1E, D1, 0x00FFFFE3);
  e.write(0xBF, D1, 0x0080);
  e.write32(0xDF, D0, 0x00FFFFF0);
  e.write32(0xFF, D0, 0x00FFFFF8);
  e.write32(0x3F, D0, 0x000000FF);
  e.write32(0x1F, D0, 0x00008000);
  e.write32(0x1F, D1, 0x00FFFFF3);
  // This selects pointer 0x3E and writes the low half of PTRX. The waits then read the Pointer
  // port without changing the selection, so the single write of 0x4828 below still lands in the
  // high half of voice 30's PTRX. Another pointer write in between would send the pitch elsewhere.
  e.write(0x3E, D0, 0x0000);
  for (int n = 0; n < c.rise_reads + c.fall_reads; ++n) e.in(PTR, c.bit12(n) ? 0x903E : 0x803E);
  e.out(D0 + 2, 0x4828);
  e.write(0x3C, D1, 0x0000);
  e.write32(0x7E, D0, 0xFFFFFFFF);
  e.write32(0x7F, D0, 0xFFFFFFFF);
  EXPECT_EQ(pointer_reads, c.rise_reads + c.fall_reads);
  EXPECT_EQ(recording.lines(), e.lines);
}

// In the first case reads 0 and 1 are low and read 2 is high, which ends the first wait after 3
// reads; read 3 is high and read 4 low, which ends the second after 2. With the bit already high,
// read 0 ends the first wait and reads 1 to 5 make up the second.
INSTANTIATE_TEST_SUITE_P(PointerBit12, FmPassThrough,
                         testing::Values(FmCase{"rises at read 2, falls at read 4",
                                                [](int n) { return n == 2 || n == 3; }, 3, 2},
                                         FmCase{"already high", [](int n) { return n < 5; }, 1, 5},
                                         // A bit that never moves ends its wait after 65536 reads; the set-up goes on.
                                         FmCase{"stuck low", [](int) { return false; }, 65536, 1},
                                         FmCase{"stuck high", [](int) { return true; }, 1, 65536}),
                         test::NamedByPrinting{});

// Switching off makes no reads and waits for nothing, so no ScriptedCard is needed. These are the
// transfers that the initialisation also makes when it turns the pass-through off.
TEST(FmPassThrough, DisableMutesBothVoices) {
  test::use_card_ports(standard620);
  test::RecordingBus recording;
  awe32DisableFM();
  EXPECT_EQ(recording.lines(), (Lines{"out16 0e22 00be", "out16 0a20 807f", "out16 0e22 00bf", "out16 0a20 807f",  //
                                      "out16 0e22 003e", "out16 0e20 00ff", "out16 0e22 003f", "out16 0e20 00ff",  //
                                      "out16 0e22 007e", "out16 0620 ffff", "out16 0622 0000",                     //
                                      "out16 0e22 007f", "out16 0620 ffff", "out16 0622 0000"}));
}

}  // namespace
