#pragma once
// A board for tests: the emulated EMU8000 on the system bus, and a bus clock on which every
// port transfer takes 1 µs while the chip renders the frames that elapse (frame n is rendered
// once time reaches (n + 1) / 44100 s). Helpers read and write the chip through its own ports
// only, so what a test sees is what the program could see.
#include <cstdint>
#include <vector>

#include "emu8000/emu8000.h"
#include "pc/io_bus.h"
#include "support/chip_registers.h"

namespace test {

ChipPorts chip_ports(const emu::ChipOptions& options);

// Its read, read32, write and write32 make one access through the ports over the system bus.
class Board final : public pc::BusClock, public ChipRegisters<BusTransfers> {
 public:
  explicit Board(const emu::ChipOptions& options = {});
  ~Board() override;
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  void transfer_done() override;

  emu::Emu8000& chip() { return chip_; }

  // Bus time since the board was made, and the frames rendered by then.
  std::uint64_t microseconds() const { return microseconds_; }
  std::uint64_t frames() const { return frames_; }
  // Lets time pass without a transfer, rendering the frames that elapse.
  void advance(std::uint64_t microseconds);

  // One word of sound memory through the streaming registers: SMALR <- address, the stale
  // first SMLD read thrown away, then the word. The chip streams only while voices are set up
  // for it (as the initialisation leaves them between its DRAM set-up and release).
  WORD sound_word(DWORD address);
  // `count` words from `address`, read through `voice` set up as the left read stream for the
  // time of the reads (its registers are rewritten, and it is left released: CCCA 0, DCYSUSV
  // 0x807F).
  std::vector<WORD> sound_words(DWORD address, int count, WORD voice = 0);

 private:
  void catch_up();

  emu::Emu8000 chip_;
  std::uint64_t microseconds_ = 0;
  std::uint64_t frames_ = 0;
};

}  // namespace test
