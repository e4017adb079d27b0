#pragma once
// The emulated machine: the card's chip, the interval timer and the interrupt controllers on
// the system bus, and the one clock that drives them all.
//
// Time is exact (pc/machine_time.h). Each port transfer takes effect at the current
// time t, then t advances by 1 µs; the frames rendered by time t are floor(t * 44100). The chip
// renders them a block at a time (each write still taking effect at its own frame) and hands
// them to the frame sink as each block is done; the sink has them all when run_until_frame()
// returns. The timer's interrupts fall at their exact times; IRQ 0 is delivered between two
// transfers or two frames, never inside a section that holds interrupts off (it waits for the
// section to end), and never while the controller has one in service. Delivery announces
// `irq0 F` to the bus listeners, F = frames rendered, then runs the vector-08h routine.
//
// Offline, run_until_frame() renders as fast as it can. In real time, the clock moves only
// while the foreground waits (foreground_wait()), towards the wall clock: the audio device
// plays what was rendered, or, without one, the steady clock paces the machine silently; the
// machine runs at most one output buffer ahead.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "emu8000/emu8000.h"
#include "host/settings.h"
#include "pc/interrupt_controller.h"
#include "pc/interval_timer.h"
#include "pc/machine_time.h"

namespace host {

class RealTimeOutput;

class Machine final : private pc::BusClock, private pc::TimeSource {
 public:
  using FrameSink = std::function<void(const std::int16_t* stereo, std::uint32_t frames)>;
  using IrqGate = std::function<bool()>;

  // Builds the machine the settings describe (the chip at settings.chip_base with
  // settings.dram_kb of sound memory, or no chip) and puts it on the system bus; `chip`
  // replaces the chip's options (tests: the compact layout). Its time starts at 0, vector 08h
  // holds the system's own routine and the timer runs with 65536.
  explicit Machine(const Settings& settings, std::optional<emu::ChipOptions> chip = std::nullopt);
  ~Machine() override;
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // The one machine that exists, or null.
  static Machine* current();

  pc::Time now() const override { return now_; }
  std::uint64_t frames() const { return frames_; }
  // Calls of the system's own timer routine (the 18.2 Hz ticks).
  std::uint64_t system_ticks() const;

  // Receives every frame the card plays, as it is rendered (interleaved left, right).
  void set_frame_sink(FrameSink sink);
  // Asked just before each timer interrupt would be delivered; false: that interrupt is not
  // delivered (the request is dropped) and the offline run stops there.
  void set_irq_gate(IrqGate gate);

  // Moves time on to the start of `frame` (frames() == frame), delivering the timer
  // interrupts that fall before it. Returns false, with time left at the refused interrupt,
  // if the gate refused one (also one refused since the last call). Either way the sink then
  // has every frame played so far.
  bool run_until_frame(std::uint64_t frame);

  // Real-time pacing from now on: opens the audio device with `open_device` unless the
  // settings say none (no device, or none opens: silent pacing by the steady clock) and lets
  // foreground_wait() move the clock. The opener is the caller's, so that a program that never
  // plays aloud does not load the audio libraries.
  using AudioDeviceOpener = std::unique_ptr<RealTimeOutput> (*)();
  void start_real_time(AudioDeviceOpener open_device = nullptr);
  void stop_real_time();
  bool in_real_time() const { return output_ != nullptr; }
  // True while an audio device plays (false: silent pacing or offline).
  bool has_audio_device() const;

  emu::Emu8000* chip() { return chip_.get(); }
  pc::IntervalTimer& timer() { return timer_; }
  pc::InterruptController& interrupt_controller() { return controller_; }

 private:
  void transfer_done() override;
  [[gnu::noinline]] void advance_to(pc::Time target);  // apart: most transfers only add their time
  void render_until(std::uint64_t frame);
  void deliver_frames();
  void hand_on(const std::int16_t* stereo, std::uint32_t frames);
  void deliver_waiting();
  void wait_for_wall_clock();
  static void section_ended();
  static void foreground_waits();

  std::unique_ptr<emu::Emu8000> chip_;
  pc::IntervalTimer timer_;
  pc::InterruptController controller_;
  Settings settings_;

  pc::Time now_ = 0;
  std::uint64_t frames_ = 0;
  pc::Time next_frame_end_ = pc::time_units_per_frame;

  FrameSink sink_;
  IrqGate gate_;
  bool delivering_ = false;
  bool refused_ = false;

  std::unique_ptr<RealTimeOutput> output_;
  std::unique_ptr<std::int16_t[]> render_buffer_;
};

}  // namespace host
