#pragma once
// A DOS PC for QUENDA.COM: an x86 CPU in real mode (unicorn) with conventional memory, text
// video memory, the BIOS and DOS services that the program's DOS layer calls, and every port
// transfer on the emulated machine's bus (host::Machine), so the chip, the timer, the
// interrupt controllers, the port trace and the WAV are those of the Linux build.
//
// Time: the CPU's own computation takes no machine time. Each port transfer takes its 1 µs on
// the bus, and a BIOS key wait lets the machine run on to the next event (a scripted key, the
// end of the run); hlt (or a jump to itself) waits for the next interrupt. IRQ 0 is entered as
// the CPU enters an interrupt, at the machine's time, only while the interrupt flag is set (and
// not right after sti or a load of SS): one that falls due while it is clear is taken as soon as
// the program sets it again.
//
// As DOS and the BIOS have it, always: DOS's memory control blocks in the PC's memory, DOS's file
// names (8.3, any case), the IBM BIOS's timer routine (sti first, int 1Ch, the tick count at
// 0040:006C and the midnight flag, the end of interrupt last). --strict adds what a real machine
// shows only as damage done: any write outside the program's memory, any instruction a 386 lacks
// and any BIOS or DOS call from inside the program's IRQ 0 entry end the run.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cpu.h"
#include "cpu_286.h"
#include "host/machine.h"
#include "instruction_check.h"
#include "key_script.h"
#include "memory_chain.h"
#include "pc/io_bus.h"
#include "player_start.h"
#include "run_figures.h"
#include "write_guard.h"

namespace dosrun {

using KeyEvent = offline::ScriptedKey;

constexpr std::uint32_t default_memory_kb = 592;  // free for the program: a PC with DOS and no drivers
constexpr std::uint32_t most_memory_kb = 635;

struct RunOptions {
  std::optional<std::uint64_t> frames;  // --seconds as frames: ends the run like quenda-render
  std::vector<KeyEvent> keys;
  std::string screen;  // the text screen at the end of a --seconds run goes there
  std::string image;
  std::vector<std::string> arguments;
  bool strict = false;
  std::uint32_t memory_kb = default_memory_kb;  // conventional memory free for the program
  std::optional<std::uint16_t> chip_base;       // where the card's ports are, for the figures
  bool cpu_286 = false;                         // the CPU answers as an 80286 (cpu_286.h)
};

class DosMachine final : private pc::BusListener {
 public:
  DosMachine(Cpu& cpu, host::Machine& machine, const RunOptions& options);
  ~DosMachine() override;
  DosMachine(const DosMachine&) = delete;
  DosMachine& operator=(const DosMachine&) = delete;

  // Loads the image and runs it to its end; false with `error` when the image cannot run or the
  // run fails (the status is then 3). A break (SIGINT, SIGTERM, SIGHUP) ends it in order:
  // true, with the status 128 + the signal's number.
  bool run(RunReport& report, std::string& error);

 private:
  struct BiosKey {
    std::uint64_t frame;
    std::uint16_t word;  // scan code high, character low
  };
  // An entry of the program's IRQ 0 routine that has not returned yet.
  struct Entry {
    std::uint32_t frame;  // linear address of the flags, CS and IP it returns with
    std::uint64_t instructions;
    std::uint64_t bios_calls;
    std::uint64_t transfers;
  };
  // What must happen by when: a frame and an instruction count, and what failed if not.
  struct Deadline {
    std::uint64_t frame;
    std::uint64_t instructions;
    std::string failure;
  };

  // Bus listener: finds the player's start as quenda-render does.
  unsigned transfer_kinds() const override { return pc::transfer_bit(pc::Transfer::out8); }
  void transfer(pc::Transfer kind, WORD port, WORD value) override;

  // Loading.
  void load(const std::vector<std::uint8_t>& image);
  void load_bios();
  void load_dos(const std::vector<std::uint8_t>& image);
  void add_hooks();

  // Running.
  void emulate_until(std::uint32_t sentinel);
  void handle_stops();
  void sync_interrupt_flag();
  void stop_in_instruction_hook();
  void after_transfer();
  void watch_if_waiting();
  void enter_vector_and_run(int vector);
  void enter_vector(int vector, std::uint16_t return_segment, std::uint16_t return_offset, bool software);
  void entry_begins(bool software);
  void entry_returns();
  void run_ended();
  std::uint64_t limit_seconds_for_start() const;
  void idle_until_interrupt(const char* how);
  void wait_for_key();
  void push16(std::uint16_t value);
  std::uint32_t linear_pc() const;

  // Faults and limits.
  void fail(const std::string& reason);
  std::string where(std::uint32_t at, std::uint32_t bytes) const;  // "0C00:0101 (eb fe)"
  std::string current_instruction() const { return where(current_address_, current_size_); }
  void io_happened();
  void set_deadline(std::optional<Deadline> deadline);
  void instruction_limit_reached();
  void check_machine_time();
  void player_started();
  void write_outside(std::uint32_t at, std::uint32_t bytes, const std::string& by);
  void check_write(std::uint32_t at, std::uint32_t bytes, const std::string& by);
  void write_refused(std::uint32_t at, std::uint32_t bytes);
  void update_write_guard();
  std::string what_lies_at(std::uint32_t at) const;

  // Services.
  void interrupt(int number);
  void dos_service();
  void dos_memory_service(int function);
  void dos_open();
  void video_service();
  void keyboard_service();
  void finish_key_service();
  void exit_program(int status);
  void teletype(std::uint8_t byte);
  void set_carry(bool on);
  void set_zero(bool on);

  std::uint8_t read8(std::uint32_t linear);
  void write8(std::uint32_t linear, std::uint8_t value);
  std::uint16_t read16(std::uint32_t linear);
  void write16(std::uint32_t linear, std::uint16_t value);

  bool key_available() const;
  std::optional<std::uint64_t> wait_target() const;
  void note_memory();
  std::FILE* file_for(std::uint32_t handle);

  static std::uint32_t on_in(uc_struct* uc, std::uint32_t port, int size, void* self);
  static void on_out(uc_struct* uc, std::uint32_t port, int size, std::uint32_t value, void* self);
  static void on_interrupt(uc_struct* uc, std::uint32_t number, void* self);
  static void on_code(uc_struct* uc, std::uint64_t address, std::uint32_t size, void* self);
  static void timer_vector();

  Cpu& cpu_;
  host::Machine& machine_;
  const RunOptions& options_;
  MemoryChain chain_;
  WriteGuard guard_;
  UploadCounter upload_;
  std::optional<Cpu286> cpu_286_;

  // The DOS machine's layout.
  std::uint16_t psp_ = 0;
  std::uint16_t environment_ = 0;

  // Why the CPU stopped.
  bool in_emulation_ = false;
  bool entry_deferred_ = false;
  bool vector_later_ = false;          // an interrupt delivered now is entered by handle_stops, as the CPU would
  bool watch_interrupt_flag_ = false;  // an interrupt waits for IF: the code hook looks at it
  bool interrupt_flag_rose_ = false;
  // A stop asked for in an instruction's hook (in, out, the code hook) leaves the next
  // instruction's linear address where IP belongs; one asked for in the interrupt hook, IP.
  bool stop_leaves_linear_address_ = false;
  bool key_wait_ = false;
  bool halted_ = false;      // hlt: the CPU waits for an interrupt, then goes on after it
  bool spinning_ = false;    // jmp $: the same, and then the jump again
  bool broken_off_ = false;  // a break signal came
  bool exited_ = false;
  std::string fault_;

  bool section_held_ = false;  // a section of the machine's, held while the CPU's IF is clear

  // The instruction being run, as the code hook saw it.
  std::uint32_t current_address_ = 0;
  std::uint32_t current_size_ = 0;
  Flow previous_flow_ = Flow::plain;
  std::uint32_t zero_instructions_ = 0;  // instructions 00 00 in a row
  std::uint64_t instructions_ = 0;
  std::uint64_t instruction_limit_ = 0;  // the next count at which a limit must be looked at
  std::uint64_t last_io_ = 0;
  std::optional<Deadline> deadline_;
  std::uint64_t interrupts_entered_ = 0;

  std::vector<Entry> entries_;  // the program's IRQ 0 entries running, outermost first
  EntryFigures entry_figures_;
  std::uint64_t program_bios_calls_ = 0;
  std::uint64_t transfers_ = 0;

  std::deque<BiosKey> keys_;
  std::vector<std::FILE*> files_;  // DOS handles from 5 on
  std::uint32_t peak_paragraphs_ = 0;
  std::uint32_t free_paragraphs_ = 0;
  bool block_set_ = false;
  std::uint16_t cursor_shape_ = 0x0607;
  int status_ = 0;

  // The player's start and the end of a --seconds run, as quenda-render finds them.
  offline::PlayerStart start_;
  std::optional<std::uint64_t> end_frame_;
  bool ended_ = false;      // the end of a --seconds run has come: no more ticks, Esc
  bool esc_given_ = false;  // the harness has answered a key read with Esc
  bool screen_written_ = false;
};

}  // namespace dosrun
