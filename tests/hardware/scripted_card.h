#pragma once
// Test doubles for the hardware-layer tests: a card whose register reads are scripted by the
// test, and helpers that write the transfers an access is expected to make as trace lines.
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "hardware/register_access.h"
#include "pc/io_bus.h"
#include "support/recording_bus.h"

namespace hwtest {

struct Ports {
  WORD data0, data1, data2, data3, pointer;
};

// The standard layout at 0x620 and the compact one at the same base.
inline constexpr Ports standard620{0x620, 0xA20, 0xA22, 0xE20, 0xE22};
inline constexpr Ports compact620{0x624, 0x628, 0x62A, 0x62C, 0x62E};

inline void use_ports(const Ports& ports) {
  awe32BaseAddx[0] = ports.data0;
  awe32BaseAddx[1] = ports.data1;
  awe32BaseAddx[2] = ports.data3;
}

// Claims the six ports of a layout while it lives. Every read is answered by `answer` from
// the port and the last pointer written; writes to data ports are kept in `written`.
class ScriptedCard final : public pc::IoDevice {
 public:
  using Answer = std::function<WORD(WORD port, WORD pointer)>;

  explicit ScriptedCard(const Ports& ports, Answer answer = [](WORD, WORD) { return WORD{0}; })
      : ports_(ports), answer_(std::move(answer)) {
    pc::system_bus().attach(*this);
  }
  ~ScriptedCard() override { pc::system_bus().detach(*this); }
  ScriptedCard(const ScriptedCard&) = delete;
  ScriptedCard& operator=(const ScriptedCard&) = delete;

  bool claims(WORD port) const override {
    return port == ports_.data0 || port == ports_.data0 + 2 || port == ports_.data1 ||
           port == ports_.data2 || port == ports_.data3 || port == ports_.pointer;
  }
  WORD in16(WORD port) override { return answer_(port, pointer_); }
  void out16(WORD port, WORD value) override {
    if (port == ports_.pointer)
      pointer_ = value;
    else
      written[{port, pointer_}] = value;
  }
  void out8(WORD, BYTE) override {}

  // The last word written to each (data port, pointer).
  std::map<std::pair<WORD, WORD>, WORD> written;

 private:
  Ports ports_;
  Answer answer_;
  WORD pointer_ = 0;
};

// The transfers an operation is expected to make, as port-trace lines.
class Expected {
 public:
  explicit Expected(const Ports& ports) : ports_(ports) {}

  void out(WORD port, WORD value) { lines.push_back(test::trace_line(pc::Transfer::out16, port, value)); }
  void in(WORD port, WORD value) { lines.push_back(test::trace_line(pc::Transfer::in16, port, value)); }

  // A 16-bit write or read at one data port under a pointer.
  void write(WORD pointer, WORD port, WORD value) {
    out(ports_.pointer, pointer);
    out(port, value);
  }
  void read(WORD pointer, WORD port, WORD value) {
    out(ports_.pointer, pointer);
    in(port, value);
  }
  // A 32-bit write: low half at the port, high half at the port + 2.
  void write32(WORD pointer, WORD port, DWORD value) {
    out(ports_.pointer, pointer);
    out(port, static_cast<WORD>(value & 0xFFFF));
    out(static_cast<WORD>(port + 2), static_cast<WORD>(value >> 16));
  }

  const Ports& ports() const { return ports_; }
  std::vector<std::string> lines;

 private:
  Ports ports_;
};

}  // namespace hwtest

namespace hwtest {

// Notes, for every transfer on the bus, whether interrupts were held off at that moment.
class SectionProbe final : public pc::BusListener {
 public:
  SectionProbe();
  ~SectionProbe() override;
  SectionProbe(const SectionProbe&) = delete;
  SectionProbe& operator=(const SectionProbe&) = delete;
  void transfer(pc::Transfer, WORD, WORD) override;

  int transfers = 0;
  int unshielded = 0;  // transfers made with interrupts enabled
};

}  // namespace hwtest
