// The chip put together: its register file and sound memory, the 32 voices, the streams, the
// effects engine, the mix, the block scheduling and the ports.
#include "emu8000/emu8000.h"

#include <utility>

#include "emu8000/block_scheduler.h"
#include "emu8000/effects_engine.h"
#include "emu8000/mixer.h"
#include "emu8000/register_file.h"
#include "emu8000/register_ports.h"
#include "emu8000/sample_streams.h"
#include "emu8000/sound_memory.h"

namespace emu {

struct Emu8000::Parts {
  explicit Parts(const ChipOptions& options)
      : memory(options.dram_words), ports(options, regs, voices, streams, effects, scheduler) {}

  RegisterFile regs;
  SoundMemory memory;
  Voices voices;
  EffectsEngine effects;
  Mixer mixer{effects};
  BlockScheduler scheduler{regs, memory, voices, mixer};
  SampleStreams streams{regs, memory};
  RegisterPorts ports;
};

Emu8000::Emu8000(const ChipOptions& options) : options_(options), parts_(std::make_unique<Parts>(options)) {}
Emu8000::~Emu8000() = default;

void Emu8000::power() {
  parts_.reset();  // (its sound memory goes before the new one is taken)
  parts_ = std::make_unique<Parts>(options_);
  parts_->mixer.set_output(output_);
}

bool Emu8000::claims(WORD port) const { return parts_->ports.claims(port); }

WORD Emu8000::in16(WORD port) { return parts_->ports.read(port); }

void Emu8000::out16(WORD port, WORD value) { parts_->ports.write(port, value); }

// The chip has no byte transactions: a byte written to one of its ports is lost.
void Emu8000::out8(WORD, BYTE) {}

void Emu8000::render(std::int16_t* out, std::uint32_t frames) { parts_->scheduler.render(out, frames); }

void Emu8000::pass(std::uint32_t frames) { parts_->scheduler.pass(frames); }

void Emu8000::flush() { parts_->scheduler.finish_block(); }

void Emu8000::set_output(Output output) {
  output_ = std::move(output);
  parts_->mixer.set_output(output_);
}

std::uint64_t Emu8000::frames_rendered() const { return parts_->scheduler.clock_frames(); }

}  // namespace emu
