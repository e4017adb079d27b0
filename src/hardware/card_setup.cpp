// Detection of the chip at a card base address and its initialisation into a known state:
// voices silenced, effects engine loaded, FM pass-through muted, sample DRAM measured.
#include "hardware/card_setup.h"

#include "hardware/dram_sizing.h"
#include "hardware/emu8000_registers.h"
#include "hardware/fm_and_sends.h"
#include "hardware/register_access.h"

DWORD awe32DramSize = 0;

namespace {

constexpr WORD voices = 32;
constexpr WORD dram_voices = 30;  // voices 30 and 31 carry the FM pass-through

// The effects-engine registers INIT1-INIT4; word k of an array goes to wfxreg[k / 32] | k % 32.
constexpr WORD wfxreg[4] = {INIT1, INIT2, INIT3, INIT4};

struct InitArray {
  WORD words[128];
};

// Word 2j = 0x03FF + 0x0400 j, word 2j + 1 = 0x0030 + 0x0100 (j mod 16).
constexpr InitArray build_data52() {
  InitArray array{};
  for (int j = 0; j < 64; ++j) {
    array.words[2 * j] = static_cast<WORD>(0x03FF + 0x0400 * j);
    array.words[2 * j + 1] = static_cast<WORD>(0x0030 + 0x0100 * (j % 16));
  }
  return array;
}

constexpr InitArray data52 = build_data52();

// The effects engine's program and parameters (rows of eight words).
// clang-format off
constexpr InitArray data53 = {{
    0x0C10, 0x8470, 0x14FE, 0xB488, 0x167F, 0xA470, 0x18E7, 0x84B5,
    0x1B6E, 0x842A, 0x1F1D, 0x852A, 0x0DA3, 0x0F7C, 0x167E, 0x7254,
    0x0000, 0x842A, 0x0010, 0x852A, 0x18E6, 0x0BAA, 0x1B6D, 0x7234,
    0x229F, 0x8429, 0x2746, 0x8529, 0x1F1C, 0x06E7, 0x229E, 0x7224,
    0x0DA4, 0x8429, 0x2C29, 0x8529, 0x2745, 0x07F6, 0x2C28, 0x7254,
    0x383B, 0x8428, 0x320F, 0x8528, 0x320E, 0x0F02, 0x1341, 0x7264,
    0x3EB6, 0x8428, 0x3EB9, 0x8528, 0x383A, 0x0FA9, 0x3EB5, 0x7294,
    0x3EB7, 0x8474, 0x3EBA, 0x8575, 0x3EB8, 0x44C3, 0x3EBB, 0x45C3,
    0x0000, 0xA404, 0x0001, 0xA504, 0x141F, 0x0671, 0x14FD, 0x0287,
    0x3EBC, 0xE610, 0x3EC8, 0x0C7B, 0x031A, 0x07E6, 0x3EC8, 0x86F7,
    0x3EC0, 0x821E, 0x3EBE, 0xD280, 0x3EBD, 0x021F, 0x3ECA, 0x0386,
    0x3EC1, 0x0C03, 0x3EC9, 0x031E, 0x3ECA, 0x8C4C, 0x3EBF, 0x0C55,
    0x3EC9, 0xC280, 0x3EC4, 0xBC84, 0x3EC8, 0x0EAD, 0x3EC8, 0xD380,
    0x3EC2, 0x8F7E, 0x3ECB, 0x0219, 0x3ECB, 0xD2E6, 0x3EC5, 0x031F,
    0x3EC6, 0xC380, 0x3EC3, 0x327F, 0x3EC9, 0x0265, 0x3EC9, 0x8319,
    0x1342, 0xD3E6, 0x3EC7, 0x337F, 0x0000, 0x8365, 0x1420, 0x9570,
}};
// clang-format on

// Writes the 128 words of an array to INIT1-INIT4; `odd_bits` is OR-ed into every word of
// odd index.
void load_effects(const InitArray& array, WORD odd_bits) {
  for (WORD k = 0; k < 128; ++k) {
    const WORD word = (k & 1) != 0 ? static_cast<WORD>(array.words[k] | odd_bits) : array.words[k];
    awe32RegW(word, static_cast<WORD>(wfxreg[k / 32] | (k % 32)));
  }
}

bool identification_passes() { return (awe32RegRW(IDENTIFICATION) & 0x000F) == 0x000C; }

// Reads the identification word twice, keeping the second, then HWCF1 and HWCF2, each read
// only when the tests before it held.
bool chip_answers() {
  awe32RegRW(IDENTIFICATION);
  return identification_passes() && (awe32RegRW(HWCF1) & 0x007E) == 0x0058 && (awe32RegRW(HWCF2) & 0x0003) == 0x0003;
}

void set_port_table(WORD data0, WORD data1, WORD data3) {
  awe32BaseAddx[0] = data0;
  awe32BaseAddx[1] = data1;
  awe32BaseAddx[2] = data3;
}

// Every voice silenced with its envelope engine off and its registers cleared.
void reset_voices() {
  for (WORD v = 0; v < voices; ++v) {
    awe32RegW(0x0080, DCYSUSV | v);
    awe32RegW(0, ATKHLD | v);
    awe32RegW(0, DCYSUS | v);
    awe32RegW(0xE000, IP | v);
    awe32RegW(0xFF00, IFATN | v);
    awe32RegW(0, PEFE | v);
    awe32RegW(0, FMMOD | v);
    awe32RegW(0x0018, TREMFRQ | v);
    awe32RegW(0x0018, FM2FRQ2 | v);
    awe32RegW(0, DATA3_REGISTER6 | v);
    awe32RegW(0, LFO2VAL | v);
    awe32RegW(0, LFO1VAL | v);
    awe32RegW(0, ATKHLDV | v);
    awe32RegW(0, ENVVOL | v);
    awe32RegW(0, ENVVAL | v);
  }
  wc_wait(2);
  for (WORD v = 0; v < voices; ++v) {
    awe32RegDW(0, PTRX | v);
    awe32RegDW(0x0000FFFF, VTFT | v);
    awe32RegDW(0x0000FFFF, CVCF | v);
    awe32RegDW(0, PSST | v);
    awe32RegDW(0, CSL | v);
    awe32RegDW(0, CPF | v);
    awe32RegDW(0, CCCA | v);
    awe32RegDW(0, DATA0_REGISTER5 | v);
    awe32RegDW(0, DATA0_REGISTER4 | v);
    awe32RegDW(0x0000807F, DCYSUS | v);   // also LFO2VAL <- 0
    awe32RegDW(0x0000807F, DCYSUSV | v);  // also LFO1VAL <- 0
  }
}

void init_effects_engine() {
  load_effects(data52, 0);
  wc_wait(1024);
  for (WORD channel = 0; channel < 20; ++channel) awe32RegDW(0, static_cast<WORD>(DATA1_REGISTER1 | channel));
  load_effects(data52, 0x8000);
  load_effects(data53, 0x8000);
  awe32RegW(0x0000, HWCF4);
  awe32RegW(0x0083, HWCF5);
  awe32RegW(0x8000, HWCF6);
  awe32RegW(0x0000, HWCF7);
  load_effects(data53, 0);
}

// Voices 0-29 stream sound memory: odd voices write, even voices read.
void open_dram_access() {
  for (WORD v = 0; v < dram_voices; ++v) {
    awe32RegW(0x0080, DCYSUSV | v);
    awe32RegDW(0, VTFT | v);
    awe32RegDW(0, CVCF | v);
    awe32RegDW(0x00000080, PSST | v);
    awe32RegDW(0x00000080, CSL | v);
    awe32RegDW(0x40000000, PTRX | v);
    awe32RegDW(0x40000000, CPF | v);
    awe32RegDW((v & 1) != 0 ? 0x06000000 : 0x04000000, CCCA | v);
  }
}

void close_dram_access() {
  for (WORD v = 0; v < dram_voices; ++v) {
    awe32RegDW(0, CCCA | v);
    awe32RegDW(0x0000807F, DCYSUSV | v);
  }
}

}  // namespace

WORD awe32Detect(WORD wBaseIOAddx) {
  set_port_table(wBaseIOAddx, static_cast<WORD>(wBaseIOAddx + 0x400), static_cast<WORD>(wBaseIOAddx + 0x800));
  if (chip_answers()) return 0;
  set_port_table(static_cast<WORD>(wBaseIOAddx + 4), static_cast<WORD>(wBaseIOAddx + 8),
                 static_cast<WORD>(wBaseIOAddx + 0xC));
  if (chip_answers()) return 0;
  return 1;
}

WORD awe32InitHardware() {
  if (!identification_passes()) return 1;

  awe32RegW(0x0059, HWCF1);
  awe32RegW(0x0020, HWCF2);
  awe32RegW(0x0000, HWCF3);

  reset_voices();

  awe32RegW(0, SMALR);
  awe32RegW(0, SMARR);
  awe32RegW(0, SMALW);

  init_effects_engine();
  awe32DisableFM();
  awe32RegW(0x0020, HWCF2);

  open_dram_access();
  awe32DramSize = awe32SizeDram();
  close_dram_access();

  awe32RegW(0x0004, HWCF3);  // audio output on
  return (awe32RegRW(HWCF2) & 0x0040) != 0 ? 0 : 1;
}
