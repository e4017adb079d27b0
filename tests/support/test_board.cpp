#include "support/test_board.h"

#include "platform/port_io.h"

namespace test {

ChipPorts chip_ports(const emu::ChipOptions& options) {
  const WORD w = options.base;
  if (options.compact_layout)
    return {static_cast<WORD>(w + 4), static_cast<WORD>(w + 8), static_cast<WORD>(w + 0xA),
            static_cast<WORD>(w + 0xC), static_cast<WORD>(w + 0xE)};
  return {w, static_cast<WORD>(w + 0x400), static_cast<WORD>(w + 0x402), static_cast<WORD>(w + 0x800),
          static_cast<WORD>(w + 0x802)};
}

Board::Board(const emu::ChipOptions& options) : chip_(options), ports_(chip_ports(options)) {
  pc::system_bus().attach(chip_);
  pc::system_bus().set_clock(this);
}

Board::~Board() {
  pc::system_bus().set_clock(nullptr);
  pc::system_bus().detach(chip_);
}

void Board::catch_up() {
  const std::uint64_t due = microseconds_ * 44100 / 1000000;
  if (due > frames_) {
    chip_.render(nullptr, static_cast<std::uint32_t>(due - frames_));
    frames_ = due;
  }
}

void Board::transfer_done() {
  ++microseconds_;
  catch_up();
}

void Board::advance(std::uint64_t microseconds) {
  microseconds_ += microseconds;
  catch_up();
}

WORD Board::read(WORD pointer, WORD port) {
  port_out16(ports_.pointer, pointer);
  return port_in16(port);
}

DWORD Board::read32(WORD pointer, WORD port) {
  port_out16(ports_.pointer, pointer);
  const DWORD low = port_in16(port);
  const DWORD high = port_in16(static_cast<WORD>(port + 2));
  return (high << 16) | low;
}

void Board::write(WORD pointer, WORD port, WORD value) {
  port_out16(ports_.pointer, pointer);
  port_out16(port, value);
}

void Board::write32(WORD pointer, WORD port, DWORD value) {
  port_out16(ports_.pointer, pointer);
  port_out16(port, static_cast<WORD>(value & 0xFFFF));
  port_out16(static_cast<WORD>(port + 2), static_cast<WORD>(value >> 16));
}

WORD Board::sound_word(DWORD address) {
  write32(0x34, ports_.data1, address);  // SMALR
  read(0x3A, ports_.data1);              // SMLD: the stale word
  return read(0x3A, ports_.data1);
}

}  // namespace test
