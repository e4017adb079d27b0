/*
 * Converts a decimal string to frames in exact integer arithmetic, as a fraction whose denominator
 * is a power of ten.
 */
#include "run_length.h"

namespace offline {
namespace {

constexpr std::uint64_t frame_rate = 44100;
// Long enough for any run, short enough that the arithmetic cannot overflow.
constexpr std::size_t most_second_digits = 9;
// With 9 whole digits the numerator stays below 10^33, and times 88,200 it is below 2^128.
constexpr std::size_t most_fraction_digits = 24;
__extension__ using Wide = unsigned __int128;

}  // namespace

std::optional<std::uint64_t> frames_for_seconds(const std::string& seconds) {
  const std::size_t point = seconds.find('.');
  const std::string whole = seconds.substr(0, point);
  const std::string fraction = point == std::string::npos ? std::string() : seconds.substr(point + 1);
  // A lone point is refused, but "5." and ".5" pass.
  if (whole.empty() && fraction.empty()) return std::nullopt;
  if (whole.size() > most_second_digits || fraction.size() > most_fraction_digits) return std::nullopt;
  Wide numerator = 0;
  Wide denominator = 1;
  for (char c : whole) {
    if (c < '0' || c > '9') return std::nullopt;
    numerator = numerator * 10 + static_cast<Wide>(c - '0');
  }
  for (char c : fraction) {
    if (c < '0' || c > '9') return std::nullopt;
    // "0.5" gives 5 over 10, then (441000 + 10) / 20, which is 22050 frames.
    numerator = numerator * 10 + static_cast<Wide>(c - '0');
    denominator *= 10;
  }
  // Halves round up.
  return static_cast<std::uint64_t>((numerator * frame_rate * 2 + denominator) / (denominator * 2));
}

}  // namespace offline
