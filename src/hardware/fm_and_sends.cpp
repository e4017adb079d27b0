// Voices 30 and 31 carry the FM synthesiser's output through the chip; the send operations
// patch one byte of a voice's 32-bit register and write the rest back as it was read.
#include "hardware/fm_and_sends.h"

#include "hardware/emu8000_registers.h"
#include "hardware/register_access.h"
#include "platform/interrupts.h"
#include "platform/port_io.h"

namespace {

constexpr WORD fm_left = 30;
constexpr WORD fm_right = 31;

constexpr WORD pointer_bit12 = 0x1000;
constexpr DWORD pointer_bit12_reads = 0x10000;  // a chip whose bit 12 stands still is not waited for

// Reads the Pointer port until bit 12 reads as `level`, at most pointer_bit12_reads times.
void wait_pointer_bit12(bool level) {
  for (DWORD reads = 0; reads < pointer_bit12_reads; ++reads)
    if (((port_in16(awe32PointerPort()) & pointer_bit12) != 0) == level) return;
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

// One access to a 32-bit register: pointer, then each half read and written back, low half
// first; the high byte of the named half becomes `level`.
void patch_send_byte(WORD wReg, SendHalf half, BYTE level) {
  const WORD level_byte = static_cast<WORD>(level << 8);
  const WORD low_port = awe32DwordPort(wReg);
  const WORD high_port = static_cast<WORD>(low_port + 2);
  interrupts_off();
  port_out16(awe32PointerPort(), awe32Pointer(wReg));
  WORD low = port_in16(low_port);
  if (half == SendHalf::low) low = static_cast<WORD>((low & 0x00FF) | level_byte);
  port_out16(low_port, low);
  WORD high = port_in16(high_port);
  if (half == SendHalf::high) high = static_cast<WORD>((high & 0x00FF) | level_byte);
  port_out16(high_port, high);
  interrupts_on();
}

}  // namespace

void awe32InitFM() {
  program_fm_voice(fm_left, 0xFFFFFFE0, 0x00FFFFE8, 0x00000000, 0x00000000, 0x00FFFFE3);
  program_fm_voice(fm_right, 0x00FFFFF0, 0x00FFFFF8, 0x000000FF, 0x00008000, 0x00FFFFF3);

  // Voice 30's pitch target goes in on a fall of Pointer bit 12.
  const WORD ptrx_port = awe32DwordPort(PTRX | fm_left);
  interrupts_off();
  port_out16(awe32PointerPort(), awe32Pointer(PTRX | fm_left));
  port_out16(ptrx_port, 0x0000);
  wait_pointer_bit12(true);
  wait_pointer_bit12(false);
  port_out16(static_cast<WORD>(ptrx_port + 2), 0x4828);
  interrupts_on();

  awe32RegW(0x0000, DATA1_REGISTER1_CHANNEL28);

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

void awe32SetChorusLevel(WORD oscillator, BYTE level) { patch_send_byte(CSL | oscillator, SendHalf::high, level); }

void awe32SetReverbLevel(WORD oscillator, BYTE level) { patch_send_byte(PTRX | oscillator, SendHalf::low, level); }

void awe32SetPan(WORD oscillator, BYTE level) { patch_send_byte(PSST | oscillator, SendHalf::high, level); }
