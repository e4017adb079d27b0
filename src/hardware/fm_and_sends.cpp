// Voices 30 and 31 carry the FM synthesiser's output through the chip; the send operations
// patch one byte of a voice's 32-bit register and write the rest back as it was read.
#include "hardware/fm_and_sends.h"

#include "hardware/register_access.h"
#include "platform/interrupts.h"
#include "platform/port_io.h"

namespace {

constexpr WORD fm_left = 30;
constexpr WORD fm_right = 31;

constexpr WORD DCYSUSV = 0x5400;
constexpr WORD IFATN = 0x1800;
constexpr WORD VTFT = 0x3000;
constexpr WORD PSST = 0x6000;
constexpr WORD CSL = 0x7000;
constexpr WORD PTRX = 0x1000;
constexpr WORD CPF = 0x0000;
constexpr WORD CCCA = 0x0400;

constexpr WORD pointer_bit12 = 0x1000;
constexpr DWORD pointer_bit12_reads = 0x10000;  // a chip whose bit 12 stands still is not waited for

WORD data0_port() { return awe32BaseAddx[0]; }
WORD data0_high_port() { return static_cast<WORD>(awe32BaseAddx[0] + 2); }
WORD data1_port() { return awe32BaseAddx[1]; }
WORD pointer_port() { return static_cast<WORD>(awe32BaseAddx[2] + 2); }

// Reads the Pointer port until bit 12 reads as `level`, at most pointer_bit12_reads times.
void wait_pointer_bit12(bool level) {
  for (DWORD reads = 0; reads < pointer_bit12_reads; ++reads)
    if (((port_in16(pointer_port()) & pointer_bit12) != 0) == level) return;
}

void program_fm_voice(WORD voice, DWORD psst, DWORD csl, DWORD ptrx, DWORD cpf, DWORD ccca) {
  awe32RegW(0x0080, DCYSUSV | voice);
  awe32RegDW(psst, PSST | voice);
  awe32RegDW(csl, CSL | voice);
  awe32RegDW(ptrx, PTRX | voice);
  awe32RegDW(cpf, CPF | voice);
  awe32RegDW(ccca, CCCA | voice);
}

enum class SendHalf { low, high };

// One access: pointer, then each half read and written back, low half first; the high byte
// of the named half becomes `level`.
void patch_send_byte(WORD pointer, SendHalf half, BYTE level) {
  const WORD level_byte = static_cast<WORD>(level << 8);
  interrupts_off();
  port_out16(pointer_port(), pointer);
  WORD low = port_in16(data0_port());
  if (half == SendHalf::low) low = static_cast<WORD>((low & 0x00FF) | level_byte);
  port_out16(data0_port(), low);
  WORD high = port_in16(data0_high_port());
  if (half == SendHalf::high) high = static_cast<WORD>((high & 0x00FF) | level_byte);
  port_out16(data0_high_port(), high);
  interrupts_on();
}

}  // namespace

void awe32InitFM() {
  program_fm_voice(fm_left, 0xFFFFFFE0, 0x00FFFFE8, 0x00000000, 0x00000000, 0x00FFFFE3);
  program_fm_voice(fm_right, 0x00FFFFF0, 0x00FFFFF8, 0x000000FF, 0x00008000, 0x00FFFFF3);

  // Voice 30's pitch target goes in on a fall of Pointer bit 12.
  interrupts_off();
  port_out16(pointer_port(), 0x003E);
  port_out16(data0_port(), 0x0000);
  wait_pointer_bit12(true);
  wait_pointer_bit12(false);
  port_out16(data0_high_port(), 0x4828);
  interrupts_on();

  interrupts_off();
  port_out16(pointer_port(), 0x003C);
  port_out16(data1_port(), 0x0000);
  interrupts_on();

  awe32RegDW(0xFFFFFFFF, VTFT | fm_left);
  awe32RegDW(0xFFFFFFFF, VTFT | fm_right);
}

void awe32DisableFM() {
  awe32RegW(0x807F, DCYSUSV | fm_left);
  awe32RegW(0x807F, DCYSUSV | fm_right);
  awe32RegW(0x00FF, IFATN | fm_left);
  awe32RegW(0x00FF, IFATN | fm_right);
  awe32RegDW(0x0000FFFF, VTFT | fm_left);
  awe32RegDW(0x0000FFFF, VTFT | fm_right);
}

void awe32SetChorusLevel(WORD oscillator, BYTE level) {
  patch_send_byte(static_cast<WORD>(0xE0 | oscillator), SendHalf::high, level);
}

void awe32SetReverbLevel(WORD oscillator, BYTE level) {
  patch_send_byte(static_cast<WORD>(0x20 | oscillator), SendHalf::low, level);
}

void awe32SetPan(WORD oscillator, BYTE level) {
  patch_send_byte(static_cast<WORD>(0xC0 | oscillator), SendHalf::high, level);
}
