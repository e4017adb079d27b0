// Silent real-time pacing: the steady clock plays 44,100 frames per second into nothing.
#include <algorithm>
#include <chrono>

#include "host/real_time_output.h"

namespace host {
namespace {

class SteadyClockOutput final : public RealTimeOutput {
 public:
  SteadyClockOutput() : start_(std::chrono::steady_clock::now()) {}

  void push(const std::int16_t* /*stereo*/, std::uint32_t frames) override {
    play();
    waiting_ += std::min<std::uint64_t>(frames, capacity - waiting_);
  }

  std::uint32_t queued() override {
    play();
    return static_cast<std::uint32_t>(waiting_);
  }

  std::uint32_t lead() const override { return buffer_frames; }
  bool is_audio_device() const override { return false; }

 private:
  static constexpr std::uint32_t buffer_frames = 441;
  static constexpr std::uint64_t capacity = 8192;

  // Takes away what the wall clock has played since the last look; a dry queue plays
  // nothing, as a device would play silence.
  void play() {
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now() - start_).count();
    const auto ns = static_cast<std::uint64_t>(std::max<std::int64_t>(elapsed, 0));
    const std::uint64_t played =
        ns / 1'000'000'000 * 44'100 + ns % 1'000'000'000 * 44'100 / 1'000'000'000;
    const std::uint64_t now_played = played - clock_played_;
    clock_played_ = played;
    waiting_ -= std::min(now_played, waiting_);
  }

  std::chrono::steady_clock::time_point start_;
  std::uint64_t clock_played_ = 0;
  std::uint64_t waiting_ = 0;
};

}  // namespace

std::unique_ptr<RealTimeOutput> steady_clock_output() {
  return std::make_unique<SteadyClockOutput>();
}

}  // namespace host
