#pragma once
// The emulated EMU8000: a device on the I/O bus with its Data 0-3 and Pointer ports, its
// registers, sound memory and 32 voices, rendering 44,100 stereo frames per second.
#include <cstdint>
#include <functional>
#include <memory>

#include "device/io_device.h"
#include "emu8000/chip_options.h"

namespace emu {

class Emu8000 final : public pc::IoDevice {
 public:
  explicit Emu8000(const ChipOptions& options);
  ~Emu8000() override;
  Emu8000(const Emu8000&) = delete;
  Emu8000& operator=(const Emu8000&) = delete;

  bool claims(WORD port) const override;
  WORD in16(WORD port) override;
  void out16(WORD port, WORD value) override;
  void out8(WORD port, BYTE value) override;

  // Renders the next `frames` stereo frames (interleaved left, right) and advances the chip's
  // sample clock by as many. `out` may be null: the frames are computed and dropped. Frames
  // passed before and not yet delivered go to the output first.
  void render(std::int16_t* out, std::uint32_t frames);
  // The sample clock moves on by `frames`; the frames are rendered later, in blocks, and handed
  // to the output as each block is complete (or at flush()). Writes between take effect at the
  // frame they fall in, exactly as if every frame had been rendered at once.
  void pass(std::uint32_t frames);
  // Renders and delivers every frame passed so far.
  void flush();
  // Receives the frames rendered after pass() (interleaved left, right); without one they are
  // computed and dropped.
  using Output = std::function<void(const std::int16_t* stereo, std::uint32_t frames)>;
  void set_output(Output output);
  // Frames of the sample clock: rendered, and passed but not yet rendered.
  std::uint64_t frames_rendered() const;

  // The power goes off and on again: registers, sound memory, voices, effects and the sample
  // clock are as the chip starts (frames passed and not yet delivered are lost). How it is
  // fitted (ports, sound memory) and where its output goes stay.
  void power();

 private:
  struct Parts;
  const ChipOptions options_;
  std::unique_ptr<Parts> parts_;
  Output output_;
};

}  // namespace emu
