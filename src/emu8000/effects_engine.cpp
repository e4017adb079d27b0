#include "emu8000/effects_engine.h"

namespace emu {

EffectsEngine::EffectsEngine() = default;

void EffectsEngine::write_init(int, int, WORD) {}

void EffectsEngine::write_hwcf(int, int, WORD) {}

void EffectsEngine::process(const float*, const float*, float*, std::uint32_t) {}

void EffectsEngine::reset() {}

}  // namespace emu
