#pragma once
// A recording bus: while it exists, every transfer on the system bus is logged in order, as
// the port trace writes it ("out16 0e22 00a3").
#include <string>
#include <vector>

#include "pc/io_bus.h"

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

}  // namespace test
