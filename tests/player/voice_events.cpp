/*
 * Turns the recorded transfers into one text line per completed voice register write. A data write
 * has no meaning without the pointer word sent before it, so the decoder remembers the latest one,
 * and it holds the low half of a 32-bit register until the high half arrives. The filtering
 * overload runs the same decoder and keeps the lines of one register, in their recorded order.
 */
#include "voice_events.h"

#include <cstdio>

namespace test {

namespace {

std::string event(int voice, const char* name, unsigned value, int digits) {
  char text[48];
  std::snprintf(text, sizeof text, "v%d %s %0*x", voice, name, digits, value);
  return text;
}

}  // namespace

std::vector<std::string> voice_events(const RecordingBus& recording) {
  std::vector<std::string> events;
  int pointer = -1;
  unsigned low = 0;
  for (const Recorded& r : recording.transfers()) {
    if (r.kind != pc::Transfer::out16) continue;
    if (r.port == 0xE22) {
      pointer = r.value;
      continue;
    }
    // The pointer word carries the register in bits 5 to 7 and the voice in bits 0 to 4: 0x00C3 is
    // register 6 of voice 3.
    const int reg = (pointer >> 5) & 7;
    const int voice = pointer & 31;
    switch (r.port) {
      case 0xE20:
        if (reg == 0) events.push_back(event(voice, "IP", r.value, 4));
        if (reg == 1) events.push_back(event(voice, "IFATN", r.value, 4));
        break;
      case 0xA20:
        if (reg == 5) events.push_back(event(voice, "DCYSUSV", r.value, 4));
        if (reg == 0) low = r.value;
        break;
      case 0xA22:
        if (reg == 0) events.push_back(event(voice, "CCCA", (unsigned{r.value} << 16) | low, 8));
        break;
      case 0x620: low = r.value; break;
      case 0x622:
        if (reg == 6) events.push_back(event(voice, "PSST", (unsigned{r.value} << 16) | low, 8));
        if (reg == 7) events.push_back(event(voice, "CSL", (unsigned{r.value} << 16) | low, 8));
        break;
      default: break;
    }
  }
  return events;
}

std::vector<std::string> voice_events(const RecordingBus& recording, const std::string& reg) {
  std::vector<std::string> chosen;
  for (const std::string& e : voice_events(recording))
    if (e.find(" " + reg + " ") != std::string::npos) chosen.push_back(e);
  return chosen;
}

}  // namespace test
