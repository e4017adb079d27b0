#include "host/machine.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "host/real_time_output.h"
#include "pc/foreground_wait.h"
#include "pc/interrupt_state.h"

namespace host {
namespace {

Machine* the_machine = nullptr;
constexpr std::uint32_t render_chunk = 1024;  // frames rendered at one go
// The longest the foreground sleeps in one wait: keys are looked at this often. A little more
// than one output buffer, so that the wait normally ends when the buffer has been played.
constexpr std::chrono::microseconds longest_wait{21'000};

emu::ChipOptions chip_options(const Settings& settings) {
  emu::ChipOptions options;
  options.base = settings.chip_base;
  options.dram_words = settings.dram_kb * 512;
  return options;
}

}  // namespace

Machine::Machine(const Settings& settings, std::optional<emu::ChipOptions> chip)
    : timer_(*this), settings_(settings), render_buffer_(new std::int16_t[2 * render_chunk]) {
  if (the_machine != nullptr) std::abort();  // one machine at a time
  the_machine = this;
  if (settings.has_chip) {
    chip_ = std::make_unique<emu::Emu8000>(chip ? *chip : chip_options(settings));
    chip_->set_output([this](const std::int16_t* stereo, std::uint32_t n) { hand_on(stereo, n); });
  }
  pc::reset_interrupt_state();
  pc::IoBus& bus = pc::system_bus();
  bus.attach(timer_);
  bus.attach(controller_);
  if (chip_) bus.attach(*chip_);
  bus.set_clock(this);
  pc::set_section_end_hook(&Machine::section_ended);
}

Machine::~Machine() {
  stop_real_time();
  pc::set_section_end_hook(nullptr);
  pc::IoBus& bus = pc::system_bus();
  bus.set_clock(nullptr);
  if (chip_) bus.detach(*chip_);
  bus.detach(controller_);
  bus.detach(timer_);
  the_machine = nullptr;
}

Machine* Machine::current() { return the_machine; }

std::uint64_t Machine::system_ticks() const { return pc::system_timer_ticks(); }

void Machine::set_frame_sink(FrameSink sink) {
  deliver_frames();  // what was played so far goes to the sink that was listening
  sink_ = std::move(sink);
}

void Machine::deliver_frames() {
  if (chip_) chip_->flush();
}

void Machine::hand_on(const std::int16_t* stereo, std::uint32_t frames) {
  if (sink_) sink_(stereo, frames);
  if (output_) output_->push(stereo, frames);
}
void Machine::set_irq_gate(IrqGate gate) { gate_ = std::move(gate); }

// The bus's clock: the transfer took effect at now_; bus time moves on by 1 µs, and the frames
// and timer pulses up to then happen in their order. A requested interrupt (raised meanwhile,
// or let through by an end-of-interrupt just written) is taken once the transfer is over.
void Machine::transfer_done() {
  now_ += pc::time_units_per_microsecond;
  if (now_ >= next_frame_end_ || now_ >= timer_.next_interrupt()) advance_to(now_);
  if (controller_.timer_ready()) deliver_waiting();
}

// Renders up to `target`, raising each timer interrupt at its moment (after the frames that
// end before it).
void Machine::advance_to(pc::Time target) {
  while (timer_.next_interrupt() <= target) {
    const pc::Time pulse = timer_.next_interrupt();
    render_until(pc::frames_by(pulse));
    controller_.raise_timer();
    timer_.interrupt_raised();
  }
  render_until(pc::frames_by(target));
  if (now_ < target) now_ = target;
}

// The chip renders the frames later, a block at a time (each write still takes effect at its
// own frame), and hands them on as they are done.
void Machine::render_until(std::uint64_t frame) {
  while (frames_ < frame) {
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(frame - frames_, render_chunk));
    frames_ += n;
    next_frame_end_ = pc::frame_start(frames_ + 1);
    if (chip_) {
      chip_->pass(n);
      continue;
    }
    if (!sink_ && !output_) continue;
    std::memset(render_buffer_.get(), 0, 4 * std::size_t{n});
    hand_on(render_buffer_.get(), n);
  }
}

// Takes the timer interrupt while the controller passes one and no section holds
// interrupts off. An interrupt that falls while its routine runs is taken after it.
void Machine::deliver_waiting() {
  if (delivering_) return;
  delivering_ = true;
  while (pc::interrupts_enabled() && controller_.timer_ready()) {
    if (gate_ && !gate_()) {
      controller_.drop_timer();
      refused_ = true;
      break;
    }
    controller_.take_timer();
    pc::system_bus().announce_irq0(frames_);
    pc::run_timer_vector();
  }
  delivering_ = false;
}

void Machine::section_ended() {
  if (the_machine != nullptr) the_machine->deliver_waiting();
}

bool Machine::run_until_frame(std::uint64_t frame) {
  const pc::Time end = pc::frame_start(frame);
  if (!refused_) deliver_waiting();
  while (!refused_ && now_ < end) {
    const pc::Time pulse = timer_.next_interrupt();
    if (pulse >= end) {
      advance_to(end);
      break;
    }
    advance_to(pulse);
    deliver_waiting();
  }
  deliver_frames();
  const bool stopped = refused_;
  refused_ = false;
  return !stopped;
}

void Machine::start_real_time(AudioDeviceOpener open_device) {
  if (output_) return;
  if (settings_.audio == Settings::Audio::automatic && open_device != nullptr) output_ = open_device();
  if (!output_) output_ = steady_clock_output();
  pc::set_wait_hook(&Machine::foreground_waits);
}

void Machine::stop_real_time() {
  if (!output_) return;
  deliver_frames();
  pc::set_wait_hook(nullptr);
  output_.reset();
}

bool Machine::has_audio_device() const { return output_ && output_->is_audio_device(); }

void Machine::foreground_waits() {
  if (the_machine != nullptr) the_machine->wait_for_wall_clock();
}

// The foreground waits: the host sleeps until what the machine rendered has been played (or
// a key may have come), then the machine catches up with the wall clock, one output buffer
// ahead. One wake-up and one run of the chip per buffer.
void Machine::wait_for_wall_clock() {
  if (!output_) return;
  deliver_frames();
  const std::uint32_t lead = output_->lead();
  output_->wait_below(1, longest_wait);
  const std::uint32_t queued = output_->queued();
  if (queued < lead) run_until_frame(frames_ + (lead - queued));
}

}  // namespace host
