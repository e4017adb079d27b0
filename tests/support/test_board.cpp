/*
 * Puts an emulated chip on the system bus and keeps its rendering in step with a microsecond
 * clock. Bus transfers and advance both move that clock, and catch_up renders the frames that have
 * come due. The sound memory readers use the same registers as a driver would, so they cost time
 * and disturb chip state too.
 */
#include "support/test_board.h"

namespace test {

ChipPorts chip_ports(const emu::ChipOptions& options) {
  const WORD w = options.base;
  // The compact layout fits all five ports within 16 bytes of the base. The other spreads them:
  // base 0x620 gives 0x620, 0xA20, 0xA22, 0xE20 and 0xE22.
  if (options.compact_layout)
    return {static_cast<WORD>(w + 4), static_cast<WORD>(w + 8), static_cast<WORD>(w + 0xA), static_cast<WORD>(w + 0xC),
            static_cast<WORD>(w + 0xE)};
  return {w, static_cast<WORD>(w + 0x400), static_cast<WORD>(w + 0x402), static_cast<WORD>(w + 0x800),
          static_cast<WORD>(w + 0x802)};
}

Board::Board(const emu::ChipOptions& options) : ChipRegisters({}, chip_ports(options)), chip_(options) {
  pc::system_bus().attach(chip_);
  pc::system_bus().set_clock(this);
}

Board::~Board() {
  pc::system_bus().set_clock(nullptr);
  pc::system_bus().detach(chip_);
}

void Board::catch_up() {
  // Computed from the total time, so rounding never adds up: 22 microseconds give 0 frames, 23
  // give 1.
  const std::uint64_t due = microseconds_ * 44100 / 1000000;
  if (due > frames_) {
    chip_.render(nullptr, static_cast<std::uint32_t>(due - frames_));
    frames_ = due;
  }
}

void Board::transfer_done() {
  // Each transfer counts as one microsecond.
  ++microseconds_;
  catch_up();
}

void Board::advance(std::uint64_t microseconds) {
  microseconds_ += microseconds;
  catch_up();
}

WORD Board::sound_word(DWORD address) {
  write32(0x34, ports_.data1, address);  // SMALR
  read(0x3A, ports_.data1);              // SMLD: the stale word
  return read(0x3A, ports_.data1);
}

std::vector<WORD> Board::sound_words(DWORD address, int count, WORD voice) {
  const WORD v = static_cast<WORD>(voice & 0x1F);
  // This voice is taken over for reading and its earlier settings are lost, so pick one the test
  // does not need.
  write(static_cast<WORD>(0xA0 | v), ports_.data1, 0x0080);        // DCYSUSV: engine off
  write32(static_cast<WORD>(0x60 | v), ports_.data0, 0);           // VTFT
  write32(static_cast<WORD>(0x40 | v), ports_.data0, 0);           // CVCF
  write32(static_cast<WORD>(0xC0 | v), ports_.data0, 0);           // PSST
  write32(static_cast<WORD>(0xE0 | v), ports_.data0, 0);           // CSL
  write32(static_cast<WORD>(0x20 | v), ports_.data0, 0x40000000);  // PTRX
  write32(static_cast<WORD>(0x00 | v), ports_.data0, 0x40000000);  // CPF
  write32(v, ports_.data1, 0x04000000);                            // CCCA: left read stream
  std::vector<WORD> words;
  write32(0x34, ports_.data1, address);  // SMALR
  read(0x3A, ports_.data1);              // the stale word
  // The address is set once; each read moves on to the next word.
  for (int i = 0; i < count; ++i) words.push_back(read(0x3A, ports_.data1));
  write32(v, ports_.data1, 0);                                     // CCCA
  write32(static_cast<WORD>(0xA0 | v), ports_.data1, 0x0000807F);  // DCYSUSV, LFO1VAL
  return words;
}

}  // namespace test
