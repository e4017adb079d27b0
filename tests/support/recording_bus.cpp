/*
 * Keeps a log of bus activity for as long as the object is registered as a listener. Transfers go
 * into both lists, raw and as text, while irq0 and int08 events appear only among the lines, so
 * indexes in the two lists need not match.
 */
#include "support/recording_bus.h"

#include <cstdio>

namespace test {

std::string trace_line(pc::Transfer kind, WORD port, WORD value) {
  char line[32];
  switch (kind) {
    case pc::Transfer::in16: std::snprintf(line, sizeof line, "in16 %04x %04x", port, value); break;
    case pc::Transfer::out16: std::snprintf(line, sizeof line, "out16 %04x %04x", port, value); break;
    // Only the low byte is shown: 0x1234 prints as 34.
    case pc::Transfer::out8: std::snprintf(line, sizeof line, "out8 %04x %02x", port, value & 0xFF); break;
  }
  return line;
}

RecordingBus::RecordingBus() { pc::system_bus().add_listener(*this); }
RecordingBus::~RecordingBus() { pc::system_bus().remove_listener(*this); }

void RecordingBus::transfer(pc::Transfer kind, WORD port, WORD value) {
  transfers_.push_back({kind, port, value});
  lines_.push_back(trace_line(kind, port, value));
}

void RecordingBus::irq0(std::uint64_t frames) { lines_.push_back("irq0 " + std::to_string(frames)); }
void RecordingBus::int08() { lines_.push_back("int08"); }

void RecordingBus::clear() {
  transfers_.clear();
  lines_.clear();
}

}  // namespace test
