#pragma once
// A DOS PC for QUENDA.COM: an x86 CPU in real mode (unicorn) with conventional memory, text
// video memory, the BIOS and DOS services that the program's DOS layer calls, and every port
// transfer on the emulated machine's bus (host::Machine), so the chip, the timer, the
// interrupt controllers, the port trace and the WAV are those of the Linux build.
//
// Time: the CPU's own computation takes no machine time. Each port transfer takes its 1 µs on
// the bus, and a BIOS key wait lets the machine run on to the next event (a scripted key, the
// end of the run). IRQ 0 is entered as the CPU enters an interrupt, at the machine's time,
// only while the interrupt flag is set: one that falls due while it is clear is taken as soon
// as the program sets it again.
#include <cstdint>
#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "cpu_286.h"
#include "host/machine.h"
#include "key_script.h"
#include "pc/io_bus.h"

struct uc_struct;

namespace dosrun {

using KeyEvent = offline::ScriptedKey;

struct RunOptions {
  std::optional<std::uint64_t> frames;  // --seconds as frames: ends the run like quenda-render
  std::vector<KeyEvent> keys;
  std::string screen;  // the text screen at the end of a --seconds run goes there
  std::string image;
  std::vector<std::string> arguments;
  bool cpu_286 = false;  // the CPU answers as an 80286 (cpu_286.h)
};

// What the run used, for the report.
struct RunReport {
  int status = 0;
  std::uint32_t image_bytes = 0;
  std::uint32_t peak_paragraphs = 0;  // conventional memory held at most (program + blocks)
};

class DosMachine final : private pc::BusListener {
 public:
  DosMachine(host::Machine& machine, const RunOptions& options);
  ~DosMachine() override;
  DosMachine(const DosMachine&) = delete;
  DosMachine& operator=(const DosMachine&) = delete;

  // Loads the image and runs it to its end; false with `error` when the image cannot run.
  bool run(RunReport& report, std::string& error);

 private:
  struct Block {
    std::uint16_t segment;
    std::uint16_t paragraphs;
  };
  struct BiosKey {
    std::uint64_t frame;
    std::uint16_t word;  // scan code high, character low
  };

  // Bus listener: finds the player's start as quenda-render does.
  unsigned transfer_kinds() const override { return pc::transfer_bit(pc::Transfer::out8); }
  void transfer(pc::Transfer kind, WORD port, WORD value) override;

  void load(const std::vector<std::uint8_t>& image);
  void emulate_until(std::uint32_t sentinel);
  void handle_stops();
  void sync_interrupt_flag();
  void stop_in_instruction_hook();
  void after_transfer();
  void enter_vector_and_run(int vector);
  void push16(std::uint16_t value);
  std::uint16_t pop16();
  std::uint32_t linear_pc();

  // Services.
  void interrupt(int number);
  void dos_service();
  void video_service();
  void keyboard_service();
  void finish_key_service();
  void exit_program(int status);
  void teletype(std::uint8_t byte);
  void set_carry(bool on);
  void set_zero(bool on);

  bool key_available() const;
  std::optional<std::uint64_t> wait_target() const;
  bool allocate(std::uint16_t paragraphs, std::uint16_t& segment, std::uint16_t& largest);
  bool resize(std::uint16_t segment, std::uint16_t paragraphs, std::uint16_t& largest);
  std::uint16_t largest_free(std::uint16_t ignoring) const;
  void note_memory();
  std::FILE* file_for(std::uint32_t handle);

  std::uint8_t read8(std::uint32_t linear);
  void write8(std::uint32_t linear, std::uint8_t value);
  std::uint16_t read16(std::uint32_t linear);
  void write16(std::uint32_t linear, std::uint16_t value);
  std::uint32_t reg(int id);
  void set_reg(int id, std::uint32_t value);

  static std::uint32_t on_in(uc_struct* uc, std::uint32_t port, int size, void* self);
  static void on_out(uc_struct* uc, std::uint32_t port, int size, std::uint32_t value, void* self);
  static void on_interrupt(uc_struct* uc, std::uint32_t number, void* self);
  static void on_code(uc_struct* uc, std::uint64_t address, std::uint32_t size, void* self);
  static void timer_vector();

  host::Machine& machine_;
  const RunOptions& options_;
  uc_struct* uc_ = nullptr;
  std::optional<Cpu286> cpu_286_;

  // Why the CPU stopped.
  bool in_emulation_ = false;
  bool entry_deferred_ = false;
  bool watch_interrupt_flag_ = false;  // an interrupt waits for IF: the code hook looks at it
  bool interrupt_flag_rose_ = false;
  // A stop asked for in an instruction's hook (in, out, the code hook) leaves the next
  // instruction's linear address where IP belongs; one asked for in the interrupt hook, IP.
  bool stop_leaves_linear_address_ = false;
  bool key_wait_ = false;
  bool exited_ = false;
  std::string fault_;

  bool section_held_ = false;  // a section of the machine's, held while the CPU's IF is clear

  std::deque<BiosKey> keys_;
  std::vector<std::FILE*> files_;  // DOS handles from 5 on
  std::vector<Block> blocks_;      // the program's own block first
  std::uint32_t peak_paragraphs_ = 0;
  bool block_set_ = false;
  std::uint16_t cursor_shape_ = 0x0607;
  int status_ = 0;

  // The player's start and the end of a --seconds run, as quenda-render finds them.
  bool timer_written_ = false;
  int count_bytes_ = 0;
  std::optional<std::uint64_t> first_frame_;
  std::optional<std::uint64_t> end_frame_;
  bool ended_ = false;
  bool screen_written_ = false;
};

}  // namespace dosrun
