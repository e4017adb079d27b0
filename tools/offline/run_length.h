#pragma once
// How long an offline run lasts: seconds on the command line as machine frames.
#include <cstdint>
#include <optional>
#include <string>

namespace offline {

// round(seconds x 44,100) for a decimal number of seconds; nothing for a malformed one.
std::optional<std::uint64_t> frames_for_seconds(const std::string& seconds);

}  // namespace offline
