#pragma once
// A key script: the keys an offline run's control loop reads, each from a machine frame on.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace offline {

// One line of a key script: from this machine frame on, a key read returns this code.
struct ScriptedKey {
  std::uint64_t frame;
  int code;
};

// The largest key script read: room for about a million keys.
constexpr std::size_t most_key_script_bytes = std::size_t{16} << 20;

// Reads a key script: lines "FRAME CODE" (a machine frame, a code 0-255 as a key read returns
// it; an extended key is two lines, 0 and its scan code), frames never going back; blank
// lines and lines starting with # are skipped. Only a regular file of at most
// most_key_script_bytes is read. False with the reason in `error` (the name's control bytes
// shown as glyphs).
bool read_key_script(const std::string& path, std::vector<ScriptedKey>& keys, std::string& error);

}  // namespace offline
