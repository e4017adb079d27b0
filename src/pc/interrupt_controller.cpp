#include "pc/interrupt_controller.h"

namespace pc {
namespace {

// The highest-priority bit set (IRQ 0 first), or 0.
BYTE highest_priority(BYTE bits) { return static_cast<BYTE>(bits & (~bits + 1U)); }

}  // namespace

bool InterruptController::claims(WORD port) const {
  return port == 0x20 || port == 0x21 || port == 0xA0 || port == 0xA1;
}

InterruptController::Chip* InterruptController::chip_for(WORD port) {
  if (port == 0x20 || port == 0x21) return &master_;
  if (port == 0xA0 || port == 0xA1) return &slave_;
  return nullptr;
}

WORD InterruptController::in16(WORD port) {
  Chip* chip = chip_for(port);
  if (chip == nullptr) return 0xFFFF;
  if ((port & 1U) != 0) return static_cast<WORD>(0xFF00U | chip->imr);  // the next port is free
  const BYTE status = chip->read_isr ? chip->isr : chip->irr;
  return static_cast<WORD>((chip->imr << 8) | status);
}

void InterruptController::out16(WORD port, WORD value) {
  out8(port, static_cast<BYTE>(value & 0xFF));
  out8(static_cast<WORD>(port + 1), static_cast<BYTE>(value >> 8));
}

void InterruptController::out8(WORD port, BYTE value) {
  Chip* chip = chip_for(port);
  if (chip == nullptr) return;
  if ((port & 1U) != 0)
    chip->data(value);
  else
    chip->command(value);
}

void InterruptController::Chip::command(BYTE value) {
  if ((value & 0x10U) != 0) {  // ICW1: start of initialisation
    irr = 0;
    isr = 0;
    imr = 0;
    read_isr = false;
    expect_icw4 = (value & 0x01U) != 0;
    single = (value & 0x02U) != 0;
    init_step = 2;
    return;
  }
  if ((value & 0x08U) != 0) {  // OCW3: which register the command port reads
    if ((value & 0x02U) != 0) read_isr = (value & 0x01U) != 0;
    return;
  }
  switch (value >> 5) {  // OCW2
    case 1:              // non-specific end of interrupt
    case 5:              // the same, rotating priorities (fixed here)
      isr = static_cast<BYTE>(isr & ~highest_priority(isr));
      break;
    case 3:  // specific end of interrupt
    case 7: isr = static_cast<BYTE>(isr & ~(1U << (value & 7U))); break;
    default: break;
  }
}

void InterruptController::Chip::data(BYTE value) {
  switch (init_step) {
    case 2:  // ICW2: the vector base
      init_step = !single ? 3 : expect_icw4 ? 4 : 0;
      break;
    case 3:  // ICW3: the cascade wiring
      init_step = expect_icw4 ? 4 : 0;
      break;
    case 4:  // ICW4
      init_step = 0;
      break;
    default:  // OCW1: the mask
      imr = value;
      break;
  }
}

void InterruptController::raise_timer() { master_.irr = static_cast<BYTE>(master_.irr | 1U); }

void InterruptController::take_timer() {
  master_.irr = static_cast<BYTE>(master_.irr & ~1U);
  master_.isr = static_cast<BYTE>(master_.isr | 1U);
}

void InterruptController::drop_timer() { master_.irr = static_cast<BYTE>(master_.irr & ~1U); }

}  // namespace pc
