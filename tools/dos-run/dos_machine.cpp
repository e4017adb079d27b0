#include "dos_machine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unicorn/unicorn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "dos_names.h"
#include "pc/break_signal.h"
#include "platform/interrupts.h"
#include "platform/port_io.h"
#include "screen_dump.h"
#include "text/text_screen.h"

namespace dosrun {
namespace {

constexpr std::uint32_t video_memory = 0xB8000;
constexpr AddressRange video_memory_range{0xB8000, 0xC0000};  // text mode's; A0000-B7FFF is not mapped then
constexpr int columns = 80;
constexpr int rows = 25;

// The BIOS's segment: where the harness enters interrupts from, the timer routine, and what
// the vectors point at before the program sets them.
constexpr std::uint16_t bios_segment = 0xF000;
constexpr std::uint16_t sentinel_offset = 0x0000;      // an interrupt entered by the harness returns here
constexpr std::uint16_t top_sentinel_offset = 0x0010;  // never reached: the program ends by DOS
constexpr std::uint16_t timer_offset = 0x0100;         // the system's timer routine
constexpr std::uint16_t unprovided_offset = 0x0200;    // a vector with no service behind it
constexpr std::uint16_t bare_iret_offset = 0x0210;     // int 1Ch, 23h, 24h: nothing to do
constexpr std::uint16_t services_offset = 0x0300;      // int 10h, 16h, 20h, 21h: the harness's own

// DOS's memory: its own block first, then the program's environment and the program's block,
// which reaches the top of conventional memory.
constexpr std::uint16_t first_control = 0x0100;
constexpr std::uint16_t dos_owner = 0x0008;
constexpr std::uint16_t memory_top = 0xA000;
constexpr std::uint16_t environment_paragraphs = 8;
static_assert((memory_top - first_control - 3 - environment_paragraphs) / 64 == most_memory_kb);

constexpr std::uint32_t interrupt_flag = 0x200;
constexpr std::uint32_t trap_flag = 0x100;
constexpr std::uint32_t carry_flag = 0x001;
constexpr std::uint32_t zero_flag = 0x040;
constexpr std::uint16_t esc_key = 0x011B;
constexpr int first_handle = 5;
constexpr std::size_t most_files = 15;  // FILES=20, five of them the standard handles

// How long a run may go without starting the player, or without ending once given Esc: a
// minute of machine time, or of instructions at a 386DX-33's pace (a loop without any I/O
// takes no machine time). Without any I/O at all (a port transfer, an interrupt, a DOS or BIOS
// call) ten seconds of instructions: the program's longest stretch is a fraction of a second.
constexpr std::uint64_t limit_seconds = 60;
constexpr std::uint64_t quiet_limit_seconds = 10;
constexpr std::uint64_t instructions_per_second = 7'000'000;
// A CPU that runs this many instructions 00 00 (add [bx+si], al) in a row has left the
// program's code for empty memory.
constexpr std::uint32_t most_zero_instructions = 256;
constexpr std::uint64_t frames_per_second = 44100;
// The break signal is looked at every 65,536 instructions, and every 10 ms of machine time in a
// key wait.
constexpr std::uint64_t break_check_mask = 0xFFFF;
constexpr std::uint64_t frames_between_break_checks = 441;

// The IBM BIOS's timer routine: interrupts on at once, the tick count at 0040:006C with the
// midnight flag at 0040:0070, the user's tick (int 1Ch), then the end of interrupt to the
// master controller with interrupts off, and back.
// clang-format off
constexpr std::uint8_t timer_routine[] = {
    0xFB,                                // sti
    0x1E,                                // push ds
    0x50,                                // push ax
    0x31, 0xC0,                          // xor ax, ax
    0x8E, 0xD8,                          // mov ds, ax
    0xFF, 0x06, 0x6C, 0x04,              // inc word [046C]
    0x75, 0x04,                          // jnz +4
    0xFF, 0x06, 0x6E, 0x04,              // inc word [046E]
    0x83, 0x3E, 0x6E, 0x04, 0x18,        // cmp word [046E], 18h
    0x75, 0x13,                          // jne user_tick
    0x81, 0x3E, 0x6C, 0x04, 0xB0, 0x00,  // cmp word [046C], 00B0h
    0x75, 0x0B,                          // jne user_tick
    0xA3, 0x6C, 0x04,                    // mov [046C], ax: a day has passed
    0xA3, 0x6E, 0x04,                    // mov [046E], ax
    0xC6, 0x06, 0x70, 0x04, 0x01,        // mov byte [0470], 1
    0xCD, 0x1C,                          // user_tick: int 1Ch
    0xFA,                                // cli
    0xB0, 0x20,                          // mov al, 20h
    0xE6, 0x20,                          // out 20h, al
    0x58,                                // pop ax
    0x1F,                                // pop ds
    0xCF,                                // iret
};
// clang-format on

DosMachine* the_dos_machine = nullptr;

std::string hex(std::uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

const char* exception_name(int number) {
  switch (number) {
    case 0: return "divide error";
    case 1: return "debug";
    case 3: return "breakpoint";
    case 4: return "overflow";
    case 5: return "bound range";
    case 6: return "invalid opcode";
    case 7: return "no coprocessor";
    case 8: return "double fault";
    case 12: return "stack fault";
    case 13: return "general protection";
    default: return "exception";
  }
}

std::string base_name(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

DosMachine::DosMachine(Cpu& cpu, host::Machine& machine, const RunOptions& options)
    : cpu_(cpu),
      machine_(machine),
      options_(options),
      chain_(cpu.memory(), first_control),
      guard_(cpu),
      upload_(options.chip_base),
      start_(options.frames) {
  the_dos_machine = this;
  if (options.cpu_286) cpu_286_.emplace();
  for (std::size_t i = 0; i < options.keys.size(); ++i) {
    const KeyEvent& key = options.keys[i];
    if (key.code == 0 && i + 1 < options.keys.size()) {
      keys_.push_back(BiosKey{key.frame, static_cast<std::uint16_t>((options.keys[i + 1].code & 0xFF) << 8)});
      ++i;
    } else {
      keys_.push_back(BiosKey{key.frame, static_cast<std::uint16_t>(key.code & 0xFF)});
    }
  }
  pc::system_bus().add_listener(*this);
  machine_.set_irq_gate([this] { return !ended_; });
}

DosMachine::~DosMachine() {
  machine_.set_irq_gate(nullptr);
  pc::system_bus().remove_listener(*this);
  for (std::FILE* f : files_)
    if (f != nullptr) std::fclose(f);
  the_dos_machine = nullptr;
}

// --- Memory and registers ---

std::uint8_t DosMachine::read8(std::uint32_t at) { return cpu_.read8(at); }
void DosMachine::write8(std::uint32_t at, std::uint8_t value) { cpu_.write8(at, value); }
std::uint16_t DosMachine::read16(std::uint32_t at) { return cpu_.read16(at); }
void DosMachine::write16(std::uint32_t at, std::uint16_t value) { cpu_.write16(at, value); }

std::uint32_t DosMachine::linear_pc() const {
  return linear(static_cast<std::uint16_t>(cpu_.reg(UC_X86_REG_CS)), cpu_.reg(UC_X86_REG_EIP) & 0xFFFF);
}

// A word the CPU pushes for an interrupt, onto whatever stack the interrupted code uses.
void DosMachine::push16(std::uint16_t value) {
  const std::uint32_t sp = (cpu_.reg(UC_X86_REG_ESP) - 2) & 0xFFFF;
  cpu_.set_reg16(UC_X86_REG_ESP, sp);
  const std::uint32_t at = linear(static_cast<std::uint16_t>(cpu_.reg(UC_X86_REG_SS)), sp);
  if (cpu_.reg(UC_X86_REG_CS) != bios_segment) check_write(at, 2, "the CPU's interrupt frame");
  write16(at, value);
}

void DosMachine::set_carry(bool on) {
  const std::uint32_t flags = cpu_.reg(UC_X86_REG_EFLAGS);
  cpu_.set_reg(UC_X86_REG_EFLAGS, on ? flags | carry_flag : flags & ~carry_flag);
}

void DosMachine::set_zero(bool on) {
  const std::uint32_t flags = cpu_.reg(UC_X86_REG_EFLAGS);
  cpu_.set_reg(UC_X86_REG_EFLAGS, on ? flags | zero_flag : flags & ~zero_flag);
}

// --- Loading ---

void DosMachine::load(const std::vector<std::uint8_t>& image) {
  load_bios();
  load_dos(image);
  add_hooks();
  update_write_guard();
}

void DosMachine::load_bios() {
  for (int v = 0; v < 256; ++v) {
    write16(static_cast<std::uint32_t>(v * 4), unprovided_offset);
    write16(static_cast<std::uint32_t>(v * 4 + 2), bios_segment);
  }
  write16(0x08 * 4, timer_offset);
  for (const int v : {0x1C, 0x23, 0x24}) write16(static_cast<std::uint32_t>(v * 4), bare_iret_offset);
  for (const int v : {0x10, 0x16, 0x20, 0x21})
    write16(static_cast<std::uint32_t>(v * 4), static_cast<std::uint16_t>(services_offset + v));
  write16(0x22 * 4, top_sentinel_offset);  // where the program returns to when it ends

  const std::uint32_t bios = linear(bios_segment, 0);
  write8(bios + sentinel_offset, 0xF4);
  write8(bios + top_sentinel_offset, 0xF4);
  write8(bios + unprovided_offset, 0xCF);
  write8(bios + bare_iret_offset, 0xCF);
  for (int v = 0; v < 0x30; ++v) write8(bios + services_offset + static_cast<std::uint32_t>(v), 0xCF);
  std::memcpy(cpu_.memory() + bios + timer_offset, timer_routine, sizeof timer_routine);

  // Text video memory as DOS leaves it: blanks in light grey on black.
  for (int i = 0; i < columns * rows; ++i) write16(video_memory + static_cast<std::uint32_t>(2 * i), 0x0720);
  write16(0x413, 640);  // conventional memory in KB
  write8(0x449, 3);     // text mode 3
  write16(0x44A, columns);
  write8(0x484, rows - 1);
}

void DosMachine::load_dos(const std::vector<std::uint8_t>& image) {
  const auto program_paragraphs = static_cast<std::uint16_t>(options_.memory_kb * 64);
  psp_ = static_cast<std::uint16_t>(memory_top - program_paragraphs);
  const auto environment_control = static_cast<std::uint16_t>(psp_ - 2 - environment_paragraphs);
  environment_ = static_cast<std::uint16_t>(environment_control + 1);
  chain_.write(MemoryBlock{first_control, dos_owner,
                           static_cast<std::uint16_t>(environment_control - first_control - 1), false});
  chain_.write(MemoryBlock{environment_control, psp_, environment_paragraphs, false});
  chain_.write(MemoryBlock{static_cast<std::uint16_t>(psp_ - 1), psp_, program_paragraphs, true});
  free_paragraphs_ = program_paragraphs;

  // The environment: COMSPEC, then the program's own path.
  const std::string program = dos_name(base_name(options_.image)).value_or("PROGRAM.COM");
  std::string environment = std::string("COMSPEC=C:\\COMMAND.COM") + '\0' + '\0' + '\1' + '\0' + "C:\\" + program +
                            '\0';
  environment.resize(std::min<std::size_t>(environment.size(), environment_paragraphs * 16));
  std::memcpy(cpu_.memory() + linear(environment_, 0), environment.data(), environment.size());

  // The program segment prefix: int 20h at its start, the top of its memory, the vectors DOS
  // puts back when it ends, the environment, the command tail at 80h.
  const std::uint32_t psp = linear(psp_, 0);
  write8(psp, 0xCD);
  write8(psp + 1, 0x20);
  write16(psp + 2, memory_top);
  for (int i = 0; i < 3; ++i) {
    write16(psp + 0x0A + static_cast<std::uint32_t>(4 * i), read16(static_cast<std::uint32_t>((0x22 + i) * 4)));
    write16(psp + 0x0C + static_cast<std::uint32_t>(4 * i), read16(static_cast<std::uint32_t>((0x22 + i) * 4 + 2)));
  }
  write16(psp + 0x2C, environment_);
  std::string tail;
  for (const std::string& argument : options_.arguments) tail += " " + argument;
  if (tail.size() > 126) throw std::runtime_error("the command line is longer than DOS takes (126 characters)");
  write8(psp + 0x80, static_cast<std::uint8_t>(tail.size()));
  std::memcpy(cpu_.memory() + psp + 0x81, tail.data(), tail.size());
  write8(psp + 0x81 + static_cast<std::uint32_t>(tail.size()), '\r');

  // As DOS starts a .COM: every segment register on the prefix, SP at the top of the segment
  // (or of the block, when that is smaller) with a zero word pushed (a return there reaches
  // int 20h).
  const std::uint32_t block_bytes = std::uint32_t{program_paragraphs} * 16;
  if (image.size() > 0xFF00) throw std::runtime_error("the image is larger than a .COM can be");
  if (image.size() + 0x100 + 2 > block_bytes)
    throw std::runtime_error("DOS: \"Program too big to fit in memory\" (" + std::to_string(options_.memory_kb) +
                             " KB free)");
  std::memcpy(cpu_.memory() + psp + 0x100, image.data(), image.size());
  const std::uint32_t sp = std::min<std::uint32_t>(0x10000, block_bytes & ~1U) - 2;
  for (int id : {UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS}) cpu_.set_reg(id, psp_);
  cpu_.set_reg(UC_X86_REG_ESP, sp);
  write16(psp + sp, 0);
  cpu_.set_reg(UC_X86_REG_EIP, 0x100);
  cpu_.set_reg(UC_X86_REG_EFLAGS, 0x0002 | interrupt_flag);
}

void DosMachine::add_hooks() {
  uc_struct* uc = cpu_.engine();
  uc_hook hook = 0;
  const auto added = [](uc_err err, const char* what) {
    if (err != UC_ERR_OK) throw std::runtime_error(std::string(what) + ": " + uc_strerror(err));
  };
  added(uc_hook_add(uc, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(&DosMachine::on_in), this, 1, 0, UC_X86_INS_IN),
        "hooking in");
  added(uc_hook_add(uc, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(&DosMachine::on_out), this, 1, 0, UC_X86_INS_OUT),
        "hooking out");
  added(uc_hook_add(uc, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&DosMachine::on_interrupt), this, 1, 0),
        "hooking int");
  // A hook on every instruction keeps the instruction pointer exact in the in and out hooks,
  // so the CPU can be stopped right after a transfer (the machine delivered an interrupt) and
  // go on from there; it counts the instructions, looks at each one (a 386's, hlt, iret, sti)
  // and watches the interrupt flag while an interrupt waits for it.
  added(uc_hook_add(uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&DosMachine::on_code), this, 1, 0),
        "hooking code");
}

// --- Running ---

bool DosMachine::run(RunReport& report, std::string& error) {
  const int fd = open(options_.image.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = "cannot read " + options_.image + ": " + std::strerror(errno);
    return false;
  }
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    error = options_.image + " is not a regular file: it cannot be a DOS program";
    return false;
  }
  std::vector<std::uint8_t> image;
  std::uint8_t chunk[4096];
  for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0 && image.size() <= 0x10000;)
    image.insert(image.end(), chunk, chunk + n);
  close(fd);
  report.image_bytes = static_cast<std::uint32_t>(image.size());

  try {
    load(image);
    set_timer_vector(&DosMachine::timer_vector);
    set_deadline(Deadline{limit_seconds_for_start() * frames_per_second,
                          limit_seconds_for_start() * instructions_per_second,
                          "the player did not start within " + std::to_string(limit_seconds_for_start()) +
                              " s (of machine time, or of a 386DX-33's instructions)"});
    emulate_until(linear(bios_segment, top_sentinel_offset));
    if (!fault_.empty()) throw std::runtime_error(fault_);
    if (!exited_ && !broken_off_) throw std::runtime_error("the program stopped without ending through DOS");
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  if (section_held_) {
    section_held_ = false;
    interrupts_on();
  }
  report.status = broken_off_ ? 128 + pc::break_signal() : status_;
  report.free_paragraphs = free_paragraphs_;
  report.peak_paragraphs = peak_paragraphs_;
  report.entries = entry_figures_;
  report.upload = upload_.figures();
  return true;
}

// The start has as long as the run was given, and at least a minute: loading a large module's
// samples takes seconds of bus time.
std::uint64_t DosMachine::limit_seconds_for_start() const {
  const std::uint64_t run_seconds = options_.frames ? (*options_.frames + frames_per_second - 1) / frames_per_second
                                                    : 0;
  return std::max(limit_seconds, run_seconds);
}

// Runs the CPU until it reaches `sentinel` (or the program ends), taking care of whatever made
// it stop on the way: an interrupt to enter, a key wait, the interrupt flag to watch, a halt.
void DosMachine::emulate_until(std::uint32_t sentinel) {
  for (;;) {
    in_emulation_ = true;
    stop_leaves_linear_address_ = false;
    const uc_err err = uc_emu_start(cpu_.engine(), linear_pc(), sentinel, 0, 0);
    in_emulation_ = false;
    if (stop_leaves_linear_address_) {
      stop_leaves_linear_address_ = false;
      cpu_.set_reg(UC_X86_REG_EIP, (cpu_.reg(UC_X86_REG_EIP) - (cpu_.reg(UC_X86_REG_CS) << 4)) & 0xFFFF);
    }
    if (!fault_.empty() || exited_ || broken_off_) return;
    if (err != UC_ERR_OK) {
      if (err == UC_ERR_INSN_INVALID)
        fail("processor exception 6 (invalid opcode) at " + current_instruction());
      else
        fail(std::string("the CPU stopped: ") + uc_strerror(err) + " at " + current_instruction());
      return;
    }
    if (linear_pc() == sentinel) return;
    handle_stops();
    if (!fault_.empty() || exited_ || broken_off_) return;
  }
}

void DosMachine::handle_stops() {
  if (entry_deferred_) {
    entry_deferred_ = false;
    enter_vector(8, static_cast<std::uint16_t>(cpu_.reg(UC_X86_REG_CS)),
                 static_cast<std::uint16_t>(cpu_.reg(UC_X86_REG_EIP)), false);
  }
  if (key_wait_) {
    key_wait_ = false;
    wait_for_key();
  }
  if (halted_) {
    halted_ = false;
    cpu_.set_reg(UC_X86_REG_EIP, (cpu_.reg(UC_X86_REG_EIP) + current_size_) & 0xFFFF);  // on after the hlt
    idle_until_interrupt("halts");
  }
  if (spinning_) {
    spinning_ = false;
    idle_until_interrupt("jumps to itself");
  }
  if (interrupt_flag_rose_) {
    interrupt_flag_rose_ = false;
    watch_interrupt_flag_ = false;
    // The interrupt that waited is entered where the CPU stands, as the CPU enters it.
    vector_later_ = true;
    sync_interrupt_flag();
    vector_later_ = false;
    if (entry_deferred_) {
      entry_deferred_ = false;
      enter_vector(8, static_cast<std::uint16_t>(cpu_.reg(UC_X86_REG_CS)),
                   static_cast<std::uint16_t>(cpu_.reg(UC_X86_REG_EIP)), false);
    }
  }
}

// The machine's sections follow the CPU's interrupt flag: clear, a section is held, so the
// machine delivers no interrupt; set again, the section ends and a waiting one is delivered.
void DosMachine::sync_interrupt_flag() {
  const bool enabled = (cpu_.reg(UC_X86_REG_EFLAGS) & interrupt_flag) != 0;
  if (!enabled && !section_held_) {
    section_held_ = true;
    interrupts_off();
  } else if (enabled && section_held_) {
    section_held_ = false;
    interrupts_on();
  }
}

// An interrupt waits while the interrupt flag is clear: the code hook watches for it to rise.
void DosMachine::watch_if_waiting() {
  if ((cpu_.reg(UC_X86_REG_EFLAGS) & interrupt_flag) == 0 && machine_.interrupt_controller().timer_ready())
    watch_interrupt_flag_ = true;
}

// Enters an interrupt as the CPU does: flags, CS and IP pushed, IF and TF cleared, CS:IP from
// the vector table. The CPU then goes on there.
void DosMachine::enter_vector(int vector, std::uint16_t return_segment, std::uint16_t return_offset, bool software) {
  const std::uint32_t flags = cpu_.reg(UC_X86_REG_EFLAGS);
  push16(static_cast<std::uint16_t>(flags));
  push16(return_segment);
  push16(return_offset);
  cpu_.set_reg(UC_X86_REG_EFLAGS, flags & ~(interrupt_flag | trap_flag));
  cpu_.set_reg(UC_X86_REG_CS, read16(static_cast<std::uint32_t>(vector * 4 + 2)));
  cpu_.set_reg(UC_X86_REG_EIP, read16(static_cast<std::uint32_t>(vector * 4)));
  ++interrupts_entered_;
  io_happened();
  if (vector == 8) entry_begins(software);
  sync_interrupt_flag();
}

// Enters an interrupt while the CPU is between runs (the machine delivers it in a key wait or
// a halt) with a return to the sentinel, and runs it to its iret there; the CPU then goes on
// where it stood, with what the routine left in the registers.
void DosMachine::enter_vector_and_run(int vector) {
  const std::uint32_t cs = cpu_.reg(UC_X86_REG_CS);
  const std::uint32_t eip = cpu_.reg(UC_X86_REG_EIP);
  enter_vector(vector, bios_segment, sentinel_offset, false);
  if (!fault_.empty()) return;
  emulate_until(linear(bios_segment, sentinel_offset));
  if (exited_ || !fault_.empty() || broken_off_) return;
  cpu_.set_reg(UC_X86_REG_CS, cs);
  cpu_.set_reg(UC_X86_REG_EIP, eip);
  sync_interrupt_flag();
}

// The program's own IRQ 0 entry begins (vector 08h no longer on the BIOS): it runs until the
// iret that takes the frame just pushed.
void DosMachine::entry_begins(bool software) {
  if (read16(8 * 4 + 2) == bios_segment) return;
  const std::uint32_t frame =
      linear(static_cast<std::uint16_t>(cpu_.reg(UC_X86_REG_SS)), cpu_.reg(UC_X86_REG_ESP) & 0xFFFF);
  if (entries_.empty()) {
    ++entry_figures_.entries;
    if (software) ++entry_figures_.by_software;
  } else {
    ++entry_figures_.nested;
  }
  entries_.push_back(Entry{frame, instructions_, program_bios_calls_, transfers_});
}

// An iret while the program's entry runs: the entry ends with the one that takes its frame.
void DosMachine::entry_returns() {
  const std::uint32_t frame =
      linear(static_cast<std::uint16_t>(cpu_.reg(UC_X86_REG_SS)), cpu_.reg(UC_X86_REG_ESP) & 0xFFFF);
  if (frame != entries_.back().frame) return;
  const Entry entry = entries_.back();
  entries_.pop_back();
  if (!entries_.empty()) return;
  const std::uint64_t ran = instructions_ - entry.instructions;
  entry_figures_.instructions += ran;
  entry_figures_.largest = std::max(entry_figures_.largest, ran);
  entry_figures_.bios_calls += program_bios_calls_ - entry.bios_calls;
  entry_figures_.transfers += transfers_ - entry.transfers;
}

// The machine delivers IRQ 0: entered at once when the CPU is between runs, else as soon as the
// instruction that made the transfer ends.
void DosMachine::timer_vector() {
  DosMachine* self = the_dos_machine;
  if (self == nullptr) return;
  if (self->in_emulation_) {
    self->entry_deferred_ = true;
    uc_emu_stop(self->cpu_.engine());
    return;
  }
  if (self->vector_later_) {
    self->entry_deferred_ = true;
    return;
  }
  self->enter_vector_and_run(8);
}

// hlt, or a jump to itself: the CPU waits for the next interrupt while the machine runs on; with
// interrupts off nothing can come.
void DosMachine::idle_until_interrupt(const char* how) {
  if ((cpu_.reg(UC_X86_REG_EFLAGS) & interrupt_flag) == 0) {
    fail(std::string("the CPU ") + how + " with interrupts off at " + current_instruction() + ": nothing wakes it");
    return;
  }
  const std::uint64_t before = interrupts_entered_;
  const std::uint64_t give_up = machine_.frames() + limit_seconds * frames_per_second;
  sync_interrupt_flag();
  while (interrupts_entered_ == before && fault_.empty() && !exited_) {
    if (pc::break_signal() != 0) {
      broken_off_ = true;
      return;
    }
    check_machine_time();
    if (!fault_.empty()) return;
    if (machine_.frames() >= give_up) {
      fail(std::string("the CPU ") + how + " at " + current_instruction() + " and no interrupt came within " +
           std::to_string(limit_seconds) + " s");
      return;
    }
    // On to the frame after the timer's next pulse (its interrupt, if it passes, is entered).
    const std::uint64_t pulse = pc::frames_by(machine_.timer().next_interrupt()) + 1;
    std::uint64_t target = std::max(machine_.frames() + 1, pulse);
    if (deadline_) target = std::min(target, std::max(deadline_->frame, machine_.frames() + 1));
    machine_.run_until_frame(std::min(target, give_up));
  }
}

// A key wait: the machine moves on to the next scripted key or the end of the run.
void DosMachine::wait_for_key() {
  sync_interrupt_flag();  // the machine moves on only as far as the flag lets it
  if (std::optional<std::uint64_t> target = wait_target(); target && *target > machine_.frames()) {
    if (deadline_) target = std::min(*target, deadline_->frame);
    while (machine_.frames() < *target) {
      if (pc::break_signal() != 0) {
        broken_off_ = true;
        return;
      }
      machine_.run_until_frame(std::min(*target, machine_.frames() + frames_between_break_checks));
      if (!fault_.empty() || exited_) return;
    }
  }
  if (end_frame_ && machine_.frames() >= *end_frame_ && !ended_) run_ended();
  check_machine_time();
  if (!fault_.empty()) return;
  finish_key_service();
  watch_if_waiting();
}

// The end of a --seconds run: no more ticks, the text screen as it stands, and Esc for the key
// read. A screen that cannot be written is the screen file's to report, with its reason, as
// the run ends; the run itself goes on to its end.
void DosMachine::run_ended() {
  ended_ = true;
  if (options_.screen.empty() || screen_written_) return;
  screen_written_ = true;
  offline::write_screen_file(options_.screen, cpu_.memory() + video_memory);
}

// --- Faults and limits ---

void DosMachine::fail(const std::string& reason) {
  if (fault_.empty()) fault_ = reason;
  uc_emu_stop(cpu_.engine());
}

std::string DosMachine::where(std::uint32_t at, std::uint32_t bytes) const {
  const std::uint32_t cs = cpu_.reg(UC_X86_REG_CS);
  std::string text = at >= (cs << 4) && at - (cs << 4) <= 0xFFFF ? hex(cs, 4) + ":" + hex(at - (cs << 4), 4)
                                                                 : "linear " + hex(at, 5);
  text += " (";
  for (std::uint32_t i = 0; i < std::min<std::uint32_t>(bytes, 15); ++i) {
    char byte[4];
    std::snprintf(byte, sizeof byte, "%s%02x", i == 0 ? "" : " ", cpu_.read8(at + i));
    text += byte;
  }
  return text + ")";
}

// Input or output happened: the count of instructions without any starts again.
void DosMachine::io_happened() {
  last_io_ = instructions_;
  instruction_limit_ = last_io_ + quiet_limit_seconds * instructions_per_second;
  if (deadline_) instruction_limit_ = std::min(instruction_limit_, deadline_->instructions);
}

void DosMachine::set_deadline(std::optional<Deadline> deadline) {
  deadline_ = std::move(deadline);
  io_happened();
}

void DosMachine::instruction_limit_reached() {
  if (deadline_ && instructions_ >= deadline_->instructions) {
    fail(deadline_->failure);
    return;
  }
  fail("the program ran " + std::to_string(instructions_ - last_io_) + " instructions (" +
       std::to_string(quiet_limit_seconds) +
       " s of a 386DX-33) without a port transfer, an interrupt or a DOS or BIOS call; at " + current_instruction());
}

void DosMachine::check_machine_time() {
  if (deadline_ && machine_.frames() >= deadline_->frame) fail(deadline_->failure);
}

// The player has started: a --seconds run has its end, and the program a minute past it to
// take its Esc.
void DosMachine::player_started() {
  end_frame_ = start_.end_frame();
  if (end_frame_)
    set_deadline(
        Deadline{*end_frame_ + limit_seconds * frames_per_second, ~std::uint64_t{0},
                 "the program did not read a key within " + std::to_string(limit_seconds) + " s of the run's end"});
  else
    set_deadline(std::nullopt);
}

// The run fails on a write outside the program's memory: where it is (its first byte outside,
// when that is not the first), what lies there, and who wrote it.
void DosMachine::write_outside(std::uint32_t at, std::uint32_t bytes, const std::string& by) {
  std::uint32_t outside = at;
  while (outside < at + bytes && guard_.allows(outside, 1)) ++outside;
  fail("a write outside the program's memory: " + std::to_string(bytes) + " bytes at linear " + hex(at, 5) + " (" +
       hex(at >> 4, 4) + ":" + hex(at & 15, 4) + "), " + what_lies_at(outside) +
       (outside != at ? " at " + hex(outside, 5) : std::string()) + ", by " + by + "the instruction at " +
       current_instruction());
}

// A write the harness makes for the program (DOS's read into its buffer, the CPU's interrupt
// frame): under --strict it must lie in the program's memory.
void DosMachine::check_write(std::uint32_t at, std::uint32_t bytes, const std::string& by) {
  if (options_.strict && !guard_.allows(at, bytes)) write_outside(at, bytes, by + " for ");
}

// The CPU writes outside the program's memory (--strict): unless the BIOS does its own work,
// the run fails there.
void DosMachine::write_refused(std::uint32_t at, std::uint32_t bytes) {
  if (cpu_.reg(UC_X86_REG_CS) != bios_segment) write_outside(at, bytes, "");
}

void DosMachine::update_write_guard() {
  if (!options_.strict) return;
  const std::optional<std::vector<MemoryBlock>> blocks = chain_.walk();
  if (!blocks) return;
  std::vector<AddressRange> allowed{video_memory_range};
  for (const MemoryBlock& block : *blocks)
    if (block.owner == psp_) allowed.push_back(AddressRange{linear(block.segment(), 0), block.end() << 4});
  guard_.allow(
      std::move(allowed),
      [](void* owner, std::uint32_t at, std::uint32_t bytes) {
        static_cast<DosMachine*>(owner)->write_refused(at, bytes);
      },
      this);
}

std::string DosMachine::what_lies_at(std::uint32_t at) const {
  if (at < 0x400) return "the interrupt vector table";
  if (at < 0x500) return "the BIOS data area";
  if (at < linear(first_control, 0)) return "DOS's own memory";
  if (at >= 0x100000) return "the high memory area";
  if (at >= 0xF0000) return "the BIOS";
  if (at >= 0xC0000) return "the adapter and upper memory area";
  if (at >= video_memory_range.begin) return "video memory";
  if (at >= 0xA0000) return "the video adapter's memory, which text mode does not map";
  if (const std::optional<std::vector<MemoryBlock>> blocks = chain_.walk()) {
    for (const MemoryBlock& block : *blocks) {
      if ((at >> 4) == block.control) return "the memory control block of the block at " + hex(block.segment(), 4);
      if ((at >> 4) >= block.segment() && (at >> 4) < block.end()) {
        if (block.owner == 0) return "free memory";
        if (block.owner == dos_owner) return "DOS's own memory";
        if (block.owner == psp_) return "the program's own block at " + hex(block.segment(), 4);
        return "the block at " + hex(block.segment(), 4) + " of the program at " + hex(block.owner, 4);
      }
    }
  }
  return "conventional memory outside the program's blocks";
}

// --- Ports ---

// A stop asked for in an instruction's hook takes effect before the next instruction.
void DosMachine::stop_in_instruction_hook() {
  stop_leaves_linear_address_ = true;
  uc_emu_stop(cpu_.engine());
}

// After a transfer: an interrupt the machine delivered meanwhile is entered once the CPU has
// stopped; one that waits for the interrupt flag has the flag watched.
void DosMachine::after_transfer() {
  ++transfers_;
  io_happened();
  check_machine_time();
  if (entry_deferred_ || !fault_.empty()) {
    stop_in_instruction_hook();
    return;
  }
  watch_if_waiting();
}

std::uint32_t DosMachine::on_in(uc_struct*, std::uint32_t port, int size, void* user) {
  auto* self = static_cast<DosMachine*>(user);
  std::uint32_t value = 0xFFFFFFFF;
  self->sync_interrupt_flag();
  if (size == 2) {
    value = port_in16(static_cast<WORD>(port));
  } else {
    self->fail("an in of a size the program does not use at " + self->current_instruction());
  }
  self->after_transfer();
  return value;
}

void DosMachine::on_out(uc_struct*, std::uint32_t port, int size, std::uint32_t value, void* user) {
  auto* self = static_cast<DosMachine*>(user);
  self->sync_interrupt_flag();
  if (size == 2) {
    self->upload_.out16(static_cast<WORD>(port), static_cast<WORD>(value), self->instructions_);
    port_out16(static_cast<WORD>(port), static_cast<WORD>(value));
  } else if (size == 1) {
    port_out8(static_cast<WORD>(port), static_cast<BYTE>(value));
  } else {
    self->fail("an out of a size the program does not use at " + self->current_instruction());
  }
  self->after_transfer();
}

void DosMachine::on_code(uc_struct* uc, std::uint64_t address, std::uint32_t size, void* user) {
  auto* self = static_cast<DosMachine*>(user);
  if (++self->instructions_ >= self->instruction_limit_) {
    self->instruction_limit_reached();
    return;
  }
  if (self->cpu_286_) {
    const std::string fault = self->cpu_286_->before_instruction(uc, address, size);
    if (!fault.empty()) {
      self->fail(fault);
      return;
    }
  }
  const auto at = static_cast<std::uint32_t>(address < memory_bytes ? address : 0);  // all of it is mapped
  self->current_address_ = at;
  self->current_size_ = size;
  const std::uint8_t* code = self->cpu_.memory() + at;
  const Instruction instruction =
      worth_a_look(*code) ? look_at(code, std::min<std::size_t>(15, std::size_t{memory_bytes} - at)) : Instruction{};
  const Flow previous = self->previous_flow_;
  self->previous_flow_ = instruction.flow;
  if (instruction.empty_memory) {
    if (++self->zero_instructions_ == most_zero_instructions) {
      self->fail("the CPU has run into empty memory: " + std::to_string(most_zero_instructions) +
                 " instructions 00 00 in a row, up to " + self->current_instruction());
      return;
    }
  } else {
    self->zero_instructions_ = 0;
  }
  if (instruction.not_on_386 != nullptr && self->options_.strict) {
    self->fail(std::string("an instruction a 386 lacks: ") + instruction.not_on_386 + " at " +
               self->current_instruction());
    return;
  }
  switch (instruction.flow) {
    case Flow::hlt:
      self->halted_ = true;
      self->stop_in_instruction_hook();
      return;
    case Flow::self_jump:
      self->spinning_ = true;
      self->stop_in_instruction_hook();
      return;
    case Flow::iret:
      if (!self->entries_.empty()) self->entry_returns();
      break;
    default: break;
  }
  // A break ends the run between the program's IRQ 0 entries, not inside one.
  if ((self->instructions_ & break_check_mask) == 0 && self->entries_.empty() && pc::break_signal() != 0) {
    self->broken_off_ = true;
    self->stop_in_instruction_hook();
    return;
  }
  if (!self->watch_interrupt_flag_ || self->interrupt_flag_rose_) return;
  // Right after sti or a load of SS the CPU takes no interrupt: one instruction more first.
  if (previous == Flow::sti || previous == Flow::stack_load) return;
  if ((self->cpu_.reg(UC_X86_REG_EFLAGS) & interrupt_flag) != 0) {
    self->interrupt_flag_rose_ = true;
    self->stop_in_instruction_hook();
  }
}

// The player's start, found as quenda-render finds it: the timer's count written in full with
// the program's own routine on vector 08h.
void DosMachine::transfer(pc::Transfer kind, WORD port, WORD value) {
  if (kind != pc::Transfer::out8 || start_.started()) return;
  if (!start_.timer_byte_takes_count(port, static_cast<std::uint8_t>(value))) return;
  if (start_.count_taken(read16(8 * 4 + 2) != bios_segment, pc::frames_by(machine_.now()))) player_started();
}

// --- Interrupts and services ---

void DosMachine::on_interrupt(uc_struct*, std::uint32_t number, void* user) {
  auto* self = static_cast<DosMachine*>(user);
  try {
    self->interrupt(static_cast<int>(number));
  } catch (const std::exception& e) {
    self->fail(e.what());
  }
}

void DosMachine::interrupt(int number) {
  // An int instruction has run: IP is past it. Anything else is a processor exception.
  const std::uint32_t ip = cpu_.reg(UC_X86_REG_EIP) & 0xFFFF;
  const std::uint32_t cs = cpu_.reg(UC_X86_REG_CS);
  const std::uint32_t at = linear(static_cast<std::uint16_t>(cs), (ip - 2) & 0xFFFF);
  const bool software = read8(at) == 0xCD && read8(at + 1) == number;
  if (!software) {
    fail("processor exception " + std::to_string(number) + " (" + exception_name(number) + ") at " +
         current_instruction());
    return;
  }
  io_happened();
  const bool service = number == 0x10 || number == 0x16 || number == 0x20 || number == 0x21;
  if (service && !entries_.empty() && cs != bios_segment) {
    ++program_bios_calls_;
    if (options_.strict) {
      fail("int " + hex(static_cast<std::uint32_t>(number), 2) +
           "h (AH=" + hex((cpu_.reg(UC_X86_REG_EAX) >> 8) & 0xFF, 2) + "h) at " + where(at, 2) +
           " while the program's IRQ 0 entry runs: the BIOS and DOS are not re-entrant");
      return;
    }
  }
  switch (number) {
    case 0x08:
      // Software interrupt 08h: through the vector, as the CPU does it.
      pc::system_bus().announce_int08();
      enter_vector(8, static_cast<std::uint16_t>(cs), static_cast<std::uint16_t>(ip), true);
      break;
    case 0x10: video_service(); break;
    case 0x16: keyboard_service(); break;
    case 0x20: exit_program(0); break;
    case 0x21: dos_service(); break;
    default:
      if (read16(static_cast<std::uint32_t>(number * 4)) == unprovided_offset &&
          read16(static_cast<std::uint32_t>(number * 4 + 2)) == bios_segment) {
        fail("int " + hex(static_cast<std::uint32_t>(number), 2) + "h is not provided (at " + where(at, 2) + ")");
        return;
      }
      enter_vector(number, static_cast<std::uint16_t>(cs), static_cast<std::uint16_t>(ip), false);
      break;
  }
}

// DOS ends the program: the vectors its prefix keeps go back, its memory is freed (a broken
// chain halts DOS there, as "Memory allocation error").
void DosMachine::exit_program(int status) {
  const std::uint32_t psp = linear(psp_, 0);
  for (int i = 0; i < 3; ++i) {
    write16(static_cast<std::uint32_t>((0x22 + i) * 4), read16(psp + 0x0A + static_cast<std::uint32_t>(4 * i)));
    write16(static_cast<std::uint32_t>((0x22 + i) * 4 + 2), read16(psp + 0x0C + static_cast<std::uint32_t>(4 * i)));
  }
  std::uint16_t broken = 0;
  const std::optional<std::vector<MemoryBlock>> blocks = chain_.walk(&broken);
  if (blocks && options_.strict) {
    // A vector left on the program's memory: the next interrupt would run what comes there.
    for (std::uint32_t v = 0; v < 256; ++v) {
      const std::uint32_t target = linear(read16(v * 4 + 2), read16(v * 4));
      for (const MemoryBlock& block : *blocks)
        if (block.owner == psp_ && (target >> 4) >= block.segment() && (target >> 4) < block.end()) {
          fail("the program ends with vector " + hex(v, 2) + "h on " + hex(read16(v * 4 + 2), 4) + ":" +
               hex(read16(v * 4), 4) + ", in the memory DOS takes back");
          return;
        }
    }
  }
  if (!chain_.release_owned(psp_, &broken)) {
    for (const char c : std::string("\r\nMemory allocation error\r\nCannot load COMMAND, system halted\r\n"))
      teletype(static_cast<std::uint8_t>(c));
    fail(
        "DOS halts as the program ends: \"Memory allocation error\", \"Cannot load COMMAND, system halted\" (the "
        "memory control block at " +
        hex(broken, 4) + ":0000 is destroyed)");
    return;
  }
  status_ = status;
  exited_ = true;
  uc_emu_stop(cpu_.engine());
}

void DosMachine::video_service() {
  const std::uint32_t ax = cpu_.reg(UC_X86_REG_EAX);
  switch ((ax >> 8) & 0xFF) {
    case 0x01: cursor_shape_ = static_cast<std::uint16_t>(cpu_.reg(UC_X86_REG_ECX)); break;
    case 0x02: {
      const std::uint32_t dx = cpu_.reg(UC_X86_REG_EDX);
      write8(0x450, static_cast<std::uint8_t>(dx));
      write8(0x451, static_cast<std::uint8_t>(dx >> 8));
      break;
    }
    case 0x03:
      cpu_.set_reg16(UC_X86_REG_EDX, read16(0x450));
      cpu_.set_reg16(UC_X86_REG_ECX, cursor_shape_);
      break;
    case 0x0E: teletype(static_cast<std::uint8_t>(ax)); break;
    case 0x0F: cpu_.set_reg16(UC_X86_REG_EAX, (columns << 8) | 3); break;
    default: break;
  }
}

// DOS's console output as the BIOS teletype writes it, by the text rules: at the BIOS cursor, a
// glyph keeps the cell's attribute and a row scrolled in is blank in the attribute under the
// cursor.
void DosMachine::teletype(std::uint8_t byte) {
  struct VideoMemory {
    DosMachine& dos;
    int column;
    int row;
    static std::uint32_t cell(int at_column, int at_row) {
      return video_memory + static_cast<std::uint32_t>((at_row * columns + at_column) * 2);
    }
    void put_character(int at_column, int at_row, BYTE character) { dos.write8(cell(at_column, at_row), character); }
    BYTE attribute_at(int at_column, int at_row) { return dos.read8(cell(at_column, at_row) + 1); }
    void scroll_up(BYTE attribute) {
      for (std::uint32_t at = cell(0, 0); at < cell(0, rows - 1); at += 2)
        dos.write16(at, dos.read16(at + 2 * columns));
      for (int at_column = 0; at_column < columns; ++at_column)
        dos.write16(cell(at_column, rows - 1), static_cast<std::uint16_t>((attribute << 8) | text::blank));
    }
  } screen{*this, read8(0x450), read8(0x451)};
  text::put_byte<text::Glyphs::keep_attribute>(screen, byte);
  write8(0x450, static_cast<std::uint8_t>(screen.column));
  write8(0x451, static_cast<std::uint8_t>(screen.row));
}

// The key that a read returns now, if any: a scripted key whose frame has come; after the end
// of a --seconds run, or when the script has no key left and no end is coming, Esc.
std::optional<std::uint64_t> DosMachine::wait_target() const {
  std::optional<std::uint64_t> target;
  if (!keys_.empty()) target = keys_.front().frame;
  if (end_frame_ && !ended_) target = target ? std::min(*target, *end_frame_) : *end_frame_;
  return target;
}

bool DosMachine::key_available() const {
  if (!keys_.empty() && keys_.front().frame <= machine_.frames()) return true;
  if (ended_) return true;
  return keys_.empty() && !end_frame_;
}

void DosMachine::keyboard_service() {
  const std::uint32_t function = (cpu_.reg(UC_X86_REG_EAX) >> 8) & 0xFF;
  if (function != 0x00 && function != 0x01 && function != 0x10 && function != 0x11) return;
  if (!key_available()) {
    // A foreground wait: the machine runs on outside the CPU's run, then the service ends.
    key_wait_ = true;
    uc_emu_stop(cpu_.engine());
    return;
  }
  finish_key_service();
}

void DosMachine::finish_key_service() {
  const std::uint32_t ax = cpu_.reg(UC_X86_REG_EAX);
  const std::uint32_t function = (ax >> 8) & 0xFF;
  std::uint16_t word = esc_key;
  const bool scripted = !keys_.empty() && keys_.front().frame <= machine_.frames();
  if (scripted) word = keys_.front().word;
  if (function == 0x00 || function == 0x10) {
    if (scripted) keys_.pop_front();
  } else {
    set_zero(false);
  }
  cpu_.set_reg16(UC_X86_REG_EAX, word);
  if (!scripted && !esc_given_) {
    // The run's Esc: the program has a minute to end.
    esc_given_ = true;
    set_deadline(Deadline{
        machine_.frames() + limit_seconds * frames_per_second, instructions_ + limit_seconds * instructions_per_second,
        "the program did not end within " + std::to_string(limit_seconds) + " s after the run's Esc"});
  }
}

// Counted once the program has set its own block's size: a .COM starts with all of memory.
void DosMachine::note_memory() {
  if (!block_set_) return;
  const std::optional<std::vector<MemoryBlock>> blocks = chain_.walk();
  if (!blocks) return;
  std::uint32_t used = 0;
  for (const MemoryBlock& b : *blocks)
    if (b.owner == psp_ && b.segment() != environment_) used += b.paragraphs;
  peak_paragraphs_ = std::max(peak_paragraphs_, used);
}

void DosMachine::dos_memory_service(int function) {
  const auto bx = static_cast<std::uint16_t>(cpu_.reg(UC_X86_REG_EBX));
  const auto es = static_cast<std::uint16_t>(cpu_.reg(UC_X86_REG_ES));
  MemoryResult result;
  if (function == 0x48) {
    result = chain_.allocate(bx, psp_);
  } else if (function == 0x49) {
    result.error = chain_.release(es);
  } else {
    result = chain_.resize(es, bx);
    if (result.error == DosError::none && es == psp_) block_set_ = true;
  }
  if (result.error == DosError::none) {
    if (function == 0x48) cpu_.set_reg16(UC_X86_REG_EAX, result.value);
    set_carry(false);
    note_memory();
    update_write_guard();
    return;
  }
  if (result.error == DosError::not_enough_memory) cpu_.set_reg16(UC_X86_REG_EBX, result.value);
  cpu_.set_reg16(UC_X86_REG_EAX, static_cast<std::uint16_t>(result.error));
  set_carry(true);
  update_write_guard();
}

// Opens a file to read, by its DOS name: a host file that DOS would find there, a regular file.
void DosMachine::dos_open() {
  const auto ds = static_cast<std::uint16_t>(cpu_.reg(UC_X86_REG_DS));
  const std::uint32_t dx = cpu_.reg(UC_X86_REG_EDX) & 0xFFFF;
  const auto fail_with = [this](std::uint16_t code) {
    cpu_.set_reg16(UC_X86_REG_EAX, code);
    set_carry(true);
  };
  std::string name;
  bool ended = false;
  for (std::uint32_t i = 0; i < 128; ++i) {
    const std::uint8_t c = read8(linear(ds, (dx + i) & 0xFFFF));
    if (c == 0) {
      ended = true;
      break;
    }
    name += static_cast<char>(c);
  }
  if (!ended) return fail_with(3);
  const std::uint32_t mode = cpu_.reg(UC_X86_REG_EAX) & 0x07;
  if (mode > 2) return fail_with(12);
  if (mode != 0) return fail_with(5);  // the harness's disk is read-only
  const FoundFile found = find_host_file(name);
  if (found.error != 0) return fail_with(found.error);
  const std::size_t open_files =
      static_cast<std::size_t>(std::count_if(files_.begin(), files_.end(), [](std::FILE* f) { return f != nullptr; }));
  if (open_files >= most_files) return fail_with(4);
  const int fd = open(found.host_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return fail_with(errno == ENOENT ? 2 : 5);
  struct stat status {};
  std::FILE* f = nullptr;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || (f = fdopen(fd, "rb")) == nullptr) {
    close(fd);
    return fail_with(5);
  }
  std::size_t slot = std::find(files_.begin(), files_.end(), nullptr) - files_.begin();
  if (slot == files_.size()) files_.push_back(nullptr);
  files_[slot] = f;
  cpu_.set_reg16(UC_X86_REG_EAX, static_cast<std::uint32_t>(first_handle + slot));
  set_carry(false);
}

void DosMachine::dos_service() {
  const std::uint32_t ax = cpu_.reg(UC_X86_REG_EAX);
  const std::uint32_t bx = cpu_.reg(UC_X86_REG_EBX) & 0xFFFF;
  const std::uint32_t cx = cpu_.reg(UC_X86_REG_ECX) & 0xFFFF;
  const std::uint32_t dx = cpu_.reg(UC_X86_REG_EDX) & 0xFFFF;
  const auto ds = static_cast<std::uint16_t>(cpu_.reg(UC_X86_REG_DS));
  const auto fail_with = [this](std::uint32_t code) {
    cpu_.set_reg16(UC_X86_REG_EAX, code);
    set_carry(true);
  };
  const auto console = [this](const std::string& text, std::FILE* to) {
    std::fwrite(text.data(), 1, text.size(), to);
    for (char c : text) teletype(static_cast<std::uint8_t>(c));
  };
  switch ((ax >> 8) & 0xFF) {
    case 0x02: console(std::string(1, static_cast<char>(dx & 0xFF)), stdout); break;
    case 0x09: {
      std::string text;
      for (std::uint32_t i = 0; i < 0x10000; ++i) {
        const char c = static_cast<char>(read8(linear(ds, (dx + i) & 0xFFFF)));
        if (c == '$') break;
        text += c;
      }
      console(text, stdout);
      break;
    }
    case 0x25:
      write16((ax & 0xFF) * 4, static_cast<std::uint16_t>(dx));
      write16((ax & 0xFF) * 4 + 2, ds);
      break;
    case 0x30: cpu_.set_reg16(UC_X86_REG_EAX, 0x0005); break;  // DOS 5.0
    case 0x35:
      cpu_.set_reg16(UC_X86_REG_EBX, read16((ax & 0xFF) * 4));
      cpu_.set_reg(UC_X86_REG_ES, read16((ax & 0xFF) * 4 + 2));
      break;
    case 0x3D: dos_open(); break;
    case 0x3E:
      if (std::FILE* f = file_for(bx); f != nullptr) {
        std::fclose(f);
        files_[bx - first_handle] = nullptr;
        set_carry(false);
      } else {
        fail_with(6);
      }
      break;
    case 0x3F: {
      std::FILE* f = file_for(bx);
      if (f == nullptr) {
        fail_with(6);
        break;
      }
      std::vector<std::uint8_t> data(cx);
      const std::size_t got = std::fread(data.data(), 1, cx, f);
      // The buffer, in one or two pieces (an offset past 64 KB wraps within the segment).
      const std::uint32_t first_piece = std::min<std::uint32_t>(static_cast<std::uint32_t>(got), 0x10000 - dx);
      const std::uint32_t start = linear(ds, dx);
      check_write(start, first_piece, "DOS's file read (int 21h 3Fh)");
      if (got > first_piece)
        check_write(linear(ds, 0), static_cast<std::uint32_t>(got) - first_piece, "DOS's file read (int 21h 3Fh)");
      if (!fault_.empty()) break;
      std::memcpy(cpu_.memory() + start, data.data(), first_piece);
      std::memcpy(cpu_.memory() + linear(ds, 0), data.data() + first_piece, got - first_piece);
      cpu_.forget_code(start, start + first_piece);
      cpu_.forget_code(linear(ds, 0), linear(ds, 0) + static_cast<std::uint32_t>(got) - first_piece);
      cpu_.set_reg16(UC_X86_REG_EAX, static_cast<std::uint32_t>(got));
      set_carry(false);
      break;
    }
    case 0x40: {
      std::string text;
      for (std::uint32_t i = 0; i < cx; ++i) text += static_cast<char>(read8(linear(ds, (dx + i) & 0xFFFF)));
      if (bx == 1 || bx == 2) {
        console(text, bx == 1 ? stdout : stderr);
        cpu_.set_reg16(UC_X86_REG_EAX, cx);
        set_carry(false);
      } else {
        fail_with(file_for(bx) != nullptr ? 5 : 6);
      }
      break;
    }
    case 0x42: {
      std::FILE* f = file_for(bx);
      const std::uint32_t origin = ax & 0xFF;
      if (f == nullptr || origin > 2) {
        fail_with(f == nullptr ? 6 : 1);
        break;
      }
      const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
      // CX:DX: from the start an offset, from the current position or the end a signed distance.
      const std::uint32_t offset = (cx << 16) | dx;
      const long distance = origin == 0 ? static_cast<long>(offset) : static_cast<std::int32_t>(offset);
      if (std::fseek(f, distance, whence) != 0) {
        fail_with(25);
        break;
      }
      const long at = std::ftell(f);
      cpu_.set_reg16(UC_X86_REG_EAX, static_cast<std::uint32_t>(at));
      cpu_.set_reg16(UC_X86_REG_EDX, static_cast<std::uint32_t>(at) >> 16);
      set_carry(false);
      break;
    }
    case 0x48:
    case 0x49:
    case 0x4A: dos_memory_service(static_cast<int>((ax >> 8) & 0xFF)); break;
    case 0x4C: exit_program(static_cast<int>(ax & 0xFF)); break;
    case 0x62: cpu_.set_reg16(UC_X86_REG_EBX, psp_); break;
    default: fail("DOS function " + hex((ax >> 8) & 0xFF, 2) + "h is not provided"); break;
  }
}

std::FILE* DosMachine::file_for(std::uint32_t handle) {
  if (handle < static_cast<std::uint32_t>(first_handle) || handle - first_handle >= files_.size()) return nullptr;
  return files_[handle - first_handle];
}

}  // namespace dosrun
