// Silent real-time pacing: the steady clock plays 44,100 frames per second into nothing.
// What the clock plays while the queue is dry (the foreground woke late) is owed, up to one
// buffer: the next frames pushed count as played at once, so a late wake costs no time and
// the machine keeps to the wall clock on average while waking only once per buffer.
#include <algorithm>
#include <chrono>

#include "host/real_time_output.h"
#include "pc/key_wait.h"

namespace host {
namespace {

class SteadyClockOutput final : public RealTimeOutput {
 public:
  SteadyClockOutput() : start_(std::chrono::steady_clock::now()) {}

  void push(const std::int16_t* /*stereo*/, std::uint32_t frames) override {
    play();
    const std::uint64_t paid = std::min<std::uint64_t>(frames, owed_);
    owed_ -= paid;
    waiting_ += std::min<std::uint64_t>(frames - paid, capacity - waiting_);
  }

  std::uint32_t queued() override {
    play();
    return static_cast<std::uint32_t>(waiting_);
  }

  // Sleeps to the moment the clock has played enough that fewer than `frames` wait (or a key
  // comes while the program waits for one).
  void wait_below(std::uint32_t frames, std::chrono::microseconds longest) override {
    const auto give_up = std::chrono::steady_clock::now() + longest;
    play();
    if (waiting_ < frames) return;
    const std::uint64_t played = clock_played_ + (waiting_ - frames + 1);
    const std::uint64_t ns = played / 44'100 * 1'000'000'000 + (played % 44'100 * 1'000'000'000 + 44'099) / 44'100;
    const auto due = start_ + std::chrono::nanoseconds(ns);
    pc::sleep_until_key_or(std::min(due, give_up));
  }

  std::uint32_t lead() const override { return buffer_frames; }
  bool is_audio_device() const override { return false; }

 private:
  static constexpr std::uint32_t buffer_frames = 882;
  static constexpr std::uint64_t capacity = 8192;

  // Takes away what the wall clock has played since the last look; what a dry queue could
  // not give is owed (up to a buffer; beyond it the time is lost, as a device plays silence).
  void play() {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_).count();
    const auto ns = static_cast<std::uint64_t>(std::max<std::int64_t>(elapsed, 0));
    const std::uint64_t played = ns / 1'000'000'000 * 44'100 + ns % 1'000'000'000 * 44'100 / 1'000'000'000;
    const std::uint64_t now_played = played - clock_played_;
    clock_played_ = played;
    const std::uint64_t taken = std::min(now_played, waiting_);
    waiting_ -= taken;
    owed_ = std::min<std::uint64_t>(owed_ + (now_played - taken), buffer_frames);
  }

  std::chrono::steady_clock::time_point start_;
  std::uint64_t clock_played_ = 0;
  std::uint64_t waiting_ = 0;
  std::uint64_t owed_ = 0;
};

}  // namespace

std::unique_ptr<RealTimeOutput> steady_clock_output() { return std::make_unique<SteadyClockOutput>(); }

}  // namespace host
