/*
 * Listens on the system bus for a probe's lifetime, tallying transfers.
 */
#include "scripted_card.h"

#include "pc/interrupt_state.h"

namespace hwtest {

SectionProbe::SectionProbe() { pc::system_bus().add_listener(*this); }
SectionProbe::~SectionProbe() { pc::system_bus().remove_listener(*this); }

void SectionProbe::transfer(pc::Transfer, WORD, WORD) {
  ++transfers;
  // Stays zero as long as each transfer finds interrupts off.
  if (pc::interrupts_enabled()) ++unshielded;
}

}  // namespace hwtest
