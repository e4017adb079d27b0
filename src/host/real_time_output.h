#pragma once
// Where the frames go in real time, and how far the machine may run ahead: the audio device
// plays them as it asks for them, or, without one, the steady clock takes them away silently
// at 44,100 frames per second. Either way the machine renders only while fewer than lead()
// frames wait to be played, so it runs at most one output buffer ahead of the wall clock.
// Between two top-ups the machine sleeps until the queue runs low (wait_below), so it wakes
// about once per buffer, not once per millisecond.
#include <chrono>
#include <cstdint>
#include <memory>

namespace host {

class RealTimeOutput {
 public:
  virtual ~RealTimeOutput() = default;
  // Frames just rendered (interleaved left, right). Frames that find the queue full are
  // dropped (start-up's bursts of port transfers can render faster than anything plays).
  virtual void push(const std::int16_t* stereo, std::uint32_t frames) = 0;
  // Frames pushed and not yet played.
  virtual std::uint32_t queued() = 0;
  // Sleeps until fewer than `frames` frames wait to be played, or for `longest` at most;
  // returns at once if fewer wait already. Silent pacing also wakes for a key that comes
  // while the program waits for one (pc/key_wait.h).
  virtual void wait_below(std::uint32_t frames, std::chrono::microseconds longest) = 0;
  // One output buffer, in frames.
  virtual std::uint32_t lead() const = 0;
  virtual bool is_audio_device() const = 0;
};

// The audio device (44,100 Hz, stereo, 16 bits, a buffer of about 10 ms), or null when none
// opens. Whatever the audio libraries have to say on the way is kept off the screen.
std::unique_ptr<RealTimeOutput> open_audio_device();

// Silent pacing by the steady clock, one buffer of 882 frames (20 ms).
std::unique_ptr<RealTimeOutput> steady_clock_output();

}  // namespace host
