#pragma once
// Test doubles for the hardware-layer tests: a card whose register reads are scripted by the
// test, and a probe of the interrupt flag at each transfer. The transfers an access is expected
// to make are written with test::ExpectedTransfers (support/recording_bus.h).
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "hardware/register_access.h"
#include "pc/io_bus.h"
#include "support/recording_bus.h"

namespace hwtest {

// Claims the six ports of a layout while it lives. Every read is answered by `answer` from
// the port and the last pointer written; writes to data ports are kept in `written`.
class ScriptedCard final : public pc::IoDevice {
 public:
  using Answer = std::function<WORD(WORD port, WORD pointer)>;

  explicit ScriptedCard(
      const test::ChipPorts& ports, Answer answer = [](WORD, WORD) { return WORD{0}; })
      : ports_(ports), answer_(std::move(answer)) {
    pc::system_bus().attach(*this);
  }
  ~ScriptedCard() override { pc::system_bus().detach(*this); }
  ScriptedCard(const ScriptedCard&) = delete;
  ScriptedCard& operator=(const ScriptedCard&) = delete;

  bool claims(WORD port) const override {
    return port == ports_.data0 || port == ports_.data0 + 2 || port == ports_.data1 || port == ports_.data2 ||
           port == ports_.data3 || port == ports_.pointer;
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
  test::ChipPorts ports_;
  Answer answer_;
  WORD pointer_ = 0;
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
