#pragma once
// A recording bus: while it exists, every transfer on the system bus is logged in order, as
// the port trace writes it ("out16 0e22 00a3").
#include <string>
#include <vector>

#include "pc/io_bus.h"
#include "support/chip_registers.h"

namespace test {

struct Recorded {
  pc::Transfer kind;
  WORD port;
  WORD value;
  bool operator==(const Recorded&) const = default;
};

class RecordingBus final : public pc::BusListener {
 public:
  RecordingBus();
  ~RecordingBus() override;
  RecordingBus(const RecordingBus&) = delete;
  RecordingBus& operator=(const RecordingBus&) = delete;

  void transfer(pc::Transfer kind, WORD port, WORD value) override;
  void irq0(std::uint64_t frames) override;
  void int08() override;

  const std::vector<Recorded>& transfers() const { return transfers_; }
  // Transfers, irq0 and int08 events as port-trace lines.
  std::vector<std::string> lines() const { return lines_; }
  void clear();

 private:
  std::vector<Recorded> transfers_;
  std::vector<std::string> lines_;
};

// The trace line of one transfer.
std::string trace_line(pc::Transfer kind, WORD port, WORD value);

// Transfers written down as port-trace lines; a read reads as 0 (see ExpectedTransfers::read).
struct TraceTransfers {
  std::vector<std::string>* lines;
  void out(WORD port, WORD value) { lines->push_back(trace_line(pc::Transfer::out16, port, value)); }
  WORD in(WORD port) {
    lines->push_back(trace_line(pc::Transfer::in16, port, 0));
    return 0;
  }
};

// The transfers an operation is expected to make, as port-trace lines.
class ExpectedTransfers : public ChipRegisters<TraceTransfers> {
 public:
  explicit ExpectedTransfers(const ChipPorts& ports) : ChipRegisters({&lines}, ports) {}
  ExpectedTransfers(const ExpectedTransfers&) = delete;
  ExpectedTransfers& operator=(const ExpectedTransfers&) = delete;

  void out(WORD port, WORD value) { io_.out(port, value); }
  void in(WORD port, WORD value) { lines.push_back(trace_line(pc::Transfer::in16, port, value)); }
  // A 16-bit read at one data port under a pointer that answers `value`.
  void read(WORD pointer, WORD port, WORD value) {
    out(ports_.pointer, pointer);
    in(port, value);
  }
  DWORD read32(WORD pointer, WORD port) = delete;

  std::vector<std::string> lines;
};

}  // namespace test
