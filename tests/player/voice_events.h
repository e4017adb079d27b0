#pragma once
// Reads the voice register writes back out of a recording of the bus (card ports at 0x620):
// one line per register, "v0 IP b969", "v3 DCYSUSV ff7f", "v1 PSST ff202715".
#include <string>
#include <vector>

#include "support/recording_bus.h"

namespace test {

std::vector<std::string> voice_events(const RecordingBus& recording);
// Only the events of one register name, e.g. "DCYSUSV".
std::vector<std::string> voice_events(const RecordingBus& recording, const std::string& reg);

}  // namespace test
