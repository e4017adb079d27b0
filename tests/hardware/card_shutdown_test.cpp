// Shutdown, transfer by transfer: every voice released, the FM pass-through set up again,
// the configured sends patched into voices 30 and 31, their attenuation opened.
#include <gtest/gtest.h>

#include <initializer_list>

#include "config/settings.h"
#include "hardware/card_setup.h"
#include "scripted_card.h"
#include "support/recording_bus.h"

namespace {

using Expected = test::ExpectedTransfers;
using hwtest::ScriptedCard;
using test::standard620;

constexpr WORD D0 = 0x620, D1 = 0xA20, D3 = 0xE20, PTR = 0xE22;

TEST(Shutdown, ReleasesEveryVoiceThenHandsTheFmVoicesBackWithTheSends) {
  test::use_card_ports(standard620);
  int pointer_reads = 0;
  // Pointer bit 12 reads 1 at the first read and 0 at the second; the halves of Data 0 read
  // 0x1111 (low) and 0x2222 (high).
  ScriptedCard card(standard620, [&](WORD port, WORD pointer) -> WORD {
    if (port == PTR) return static_cast<WORD>((pointer_reads++ == 0 ? 0x1000 : 0) | pointer);
    if (port == D0) return 0x1111;
    if (port == D0 + 2) return 0x2222;
    return 0;
  });
  config.ep1 = 0x40;
  config.ep2 = 0x7F;
  test::RecordingBus recording;
  EXPECT_EQ(awe32Terminate(), 0);

  Expected e(standard620);
  for (WORD v = 0; v < 32; ++v) {
    e.write(0xA0 + v, D1, 0x8040);        // DCYSUSV
    e.write(0xE0 + v, D1, 0x8040);        // DCYSUS
    e.write32(0x60 + v, D0, 0x0000FFFF);  // VTFT
  }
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
  e.write(0x3E, D0, 0x0000);
  e.in(PTR, 0x103E);
  e.in(PTR, 0x003E);
  e.out(D0 + 2, 0x4828);
  e.write(0x3C, D1, 0x0000);
  e.write32(0x7E, D0, 0xFFFFFFFF);
  e.write32(0x7F, D0, 0xFFFFFFFF);
  for (WORD pointer : {WORD{0xFE}, WORD{0xFF}}) {  // chorus sends of voices 30 and 31
    e.out(PTR, pointer);
    e.in(D0, 0x1111);
    e.out(D0, 0x1111);
    e.in(D0 + 2, 0x2222);
    e.out(D0 + 2, 0x4022);
  }
  for (WORD pointer : {WORD{0x3E}, WORD{0x3F}}) {  // reverb sends
    e.out(PTR, pointer);
    e.in(D0, 0x1111);
    e.out(D0, 0x7F11);
    e.in(D0 + 2, 0x2222);
    e.out(D0 + 2, 0x2222);
  }
  e.write(0x3E, D3, 0xFF00);  // IFATN
  e.write(0x3F, D3, 0xFF00);
  EXPECT_EQ(recording.lines(), e.lines);
}

}  // namespace
