#pragma once
// The chip's registers as the tests reach them, through the card's ports as the program does:
// the register and voice into Pointer, then the data port; a 32-bit value goes low half at
// the port, high half at the port + 2. One set of helpers over any kind of transfer: over the
// system bus, straight to one chip on no bus, or as the port-trace lines a test expects
// (support/recording_bus.h). Header only, so the benchmarks use it too.
#include "hardware/register_access.h"
#include "pc/io_bus.h"
#include "platform/port_io.h"

namespace test {

// The ports of a chip's layout: Data 0 (low half; high half at + 2), Data 1, Data 2, Data 3,
// Pointer.
struct ChipPorts {
  WORD data0, data1, data2, data3, pointer;
};

// The standard layout at 0x620 and the compact one at the same base.
inline constexpr ChipPorts standard620{0x620, 0xA20, 0xA22, 0xE20, 0xE22};
inline constexpr ChipPorts compact620{0x624, 0x628, 0x62A, 0x62C, 0x62E};

// The program's card ports (awe32BaseAddx) set to a layout, as detection leaves them.
inline void use_card_ports(const ChipPorts& ports = standard620) {
  awe32BaseAddx[0] = ports.data0;
  awe32BaseAddx[1] = ports.data1;
  awe32BaseAddx[2] = ports.data3;
}

// Register reads and writes over `Io`, which makes single transfers: out(port, value) and
// in(port).
template <class Io>
class ChipRegisters {
 public:
  ChipRegisters(Io io, const ChipPorts& ports) : io_(io), ports_(ports) {}

  const ChipPorts& ports() const { return ports_; }

  WORD read(WORD pointer, WORD port) {
    io_.out(ports_.pointer, pointer);
    return io_.in(port);
  }
  DWORD read32(WORD pointer, WORD port) {
    io_.out(ports_.pointer, pointer);
    const DWORD low = io_.in(port);
    const DWORD high = io_.in(static_cast<WORD>(port + 2));
    return (high << 16) | low;
  }
  void write(WORD pointer, WORD port, WORD value) {
    io_.out(ports_.pointer, pointer);
    io_.out(port, value);
  }
  void write32(WORD pointer, WORD port, DWORD value) {
    io_.out(ports_.pointer, pointer);
    io_.out(port, static_cast<WORD>(value & 0xFFFF));
    io_.out(static_cast<WORD>(port + 2), static_cast<WORD>(value >> 16));
  }

 protected:
  Io io_;
  ChipPorts ports_;
};

// Transfers on the system bus, heard by its listeners and timed by its clock.
struct BusTransfers {
  void out(WORD port, WORD value) { port_out16(port, value); }
  WORD in(WORD port) { return port_in16(port); }
};

// Transfers straight to one device (a chip on no bus).
struct DeviceTransfers {
  pc::IoDevice* device;
  void out(WORD port, WORD value) { device->out16(port, value); }
  WORD in(WORD port) { return device->in16(port); }
};

}  // namespace test
