// Shutdown: every voice released, and the FM pass-through handed back, audible, with the
// current chorus and reverb levels.
#include "config/settings.h"
#include "hardware/card_setup.h"
#include "hardware/emu8000_registers.h"
#include "hardware/fm_and_sends.h"
#include "hardware/register_access.h"

namespace {

constexpr WORD voices = 32;
constexpr WORD fm_left = 30;
constexpr WORD fm_right = 31;

}  // namespace

WORD awe32Terminate() {
  for (WORD v = 0; v < voices; ++v) {
    awe32RegW(0x8040, DCYSUSV | v);
    awe32RegW(0x8040, DCYSUS | v);
    awe32RegDW(0x0000FFFF, VTFT | v);
  }
  awe32InitFM();
  awe32SetChorusLevel(fm_left, config.ep1);
  awe32SetChorusLevel(fm_right, config.ep1);
  awe32SetReverbLevel(fm_left, config.ep2);
  awe32SetReverbLevel(fm_right, config.ep2);
  awe32RegW(0xFF00, IFATN | fm_left);
  awe32RegW(0xFF00, IFATN | fm_right);
  return 0;
}
