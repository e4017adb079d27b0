#include "dos_machine.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "platform/interrupts.h"
#include "platform/port_io.h"
#include "screen_dump.h"
#include "text/text_screen.h"

namespace dosrun {
namespace {

constexpr std::uint32_t memory_bytes = 0x110000;  // 1 MB and the high memory area
constexpr std::uint16_t psp_segment = 0x0C00;     // the program segment prefix
constexpr std::uint16_t memory_top = 0xA000;      // conventional memory ends at 640 KB
constexpr std::uint32_t video_memory = 0xB8000;
constexpr int columns = 80;
constexpr int rows = 25;
constexpr std::uint16_t bios_segment = 0xF000;
constexpr std::uint16_t sentinel_offset = 0x0000;      // an interrupt entered by the harness returns here
constexpr std::uint16_t top_sentinel_offset = 0x0010;  // never reached: the program ends by DOS
constexpr std::uint16_t timer_offset = 0x0100;         // the system's timer routine
constexpr std::uint16_t iret_offset = 0x0200;          // every other vector: a bare iret
constexpr std::uint32_t interrupt_flag = 0x200;
constexpr std::uint32_t trap_flag = 0x100;
constexpr std::uint32_t carry_flag = 0x001;
constexpr std::uint32_t zero_flag = 0x040;
constexpr std::uint16_t esc_key = 0x011B;
constexpr int first_handle = 5;

// The system's timer routine, as the BIOS has it: counts the ticks at 0040:006C and
// acknowledges the master interrupt controller.
// clang-format off
constexpr std::uint8_t timer_routine[] = {
    0x50,                    // push ax
    0x1E,                    // push ds
    0x31, 0xC0,              // xor ax, ax
    0x8E, 0xD8,              // mov ds, ax
    0xFF, 0x06, 0x6C, 0x04,  // inc word [046C]
    0x75, 0x04,              // jnz +4
    0xFF, 0x06, 0x6E, 0x04,  // inc word [046E]
    0xB0, 0x20,              // mov al, 20h
    0xE6, 0x20,              // out 20h, al
    0x1F,                    // pop ds
    0x58,                    // pop ax
    0xCF,                    // iret
};
// clang-format on

DosMachine* the_dos_machine = nullptr;

struct Saved {
  static constexpr int ids[] = {UC_X86_REG_EAX, UC_X86_REG_EBX,    UC_X86_REG_ECX, UC_X86_REG_EDX,
                                UC_X86_REG_ESI, UC_X86_REG_EDI,    UC_X86_REG_EBP, UC_X86_REG_ESP,
                                UC_X86_REG_EIP, UC_X86_REG_EFLAGS, UC_X86_REG_CS,  UC_X86_REG_DS,
                                UC_X86_REG_ES,  UC_X86_REG_FS,     UC_X86_REG_GS,  UC_X86_REG_SS};
  std::uint32_t values[std::size(ids)] = {};
};

void check(uc_err err, const char* what) {
  if (err != UC_ERR_OK) throw std::runtime_error(std::string(what) + ": " + uc_strerror(err));
}

std::uint32_t linear(std::uint16_t segment, std::uint32_t offset) { return (std::uint32_t{segment} << 4) + offset; }

}  // namespace

DosMachine::DosMachine(host::Machine& machine, const RunOptions& options) : machine_(machine), options_(options) {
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
  if (uc_ != nullptr) uc_close(uc_);
  for (std::FILE* f : files_)
    if (f != nullptr) std::fclose(f);
  the_dos_machine = nullptr;
}

// --- Memory and registers ---

std::uint8_t DosMachine::read8(std::uint32_t at) {
  std::uint8_t value = 0;
  check(uc_mem_read(uc_, at, &value, 1), "memory read");
  return value;
}

void DosMachine::write8(std::uint32_t at, std::uint8_t value) {
  check(uc_mem_write(uc_, at, &value, 1), "memory write");
}

std::uint16_t DosMachine::read16(std::uint32_t at) {
  return static_cast<std::uint16_t>(read8(at) | (read8(at + 1) << 8));
}

void DosMachine::write16(std::uint32_t at, std::uint16_t value) {
  write8(at, static_cast<std::uint8_t>(value));
  write8(at + 1, static_cast<std::uint8_t>(value >> 8));
}

std::uint32_t DosMachine::reg(int id) {
  std::uint32_t value = 0;
  check(uc_reg_read(uc_, id, &value), "register read");
  if (id == UC_X86_REG_CS || id == UC_X86_REG_DS || id == UC_X86_REG_ES || id == UC_X86_REG_FS || id == UC_X86_REG_GS ||
      id == UC_X86_REG_SS)
    value &= 0xFFFF;
  return value;
}

void DosMachine::set_reg(int id, std::uint32_t value) { check(uc_reg_write(uc_, id, &value), "register write"); }

std::uint32_t DosMachine::linear_pc() {
  return linear(static_cast<std::uint16_t>(reg(UC_X86_REG_CS)), reg(UC_X86_REG_EIP) & 0xFFFF);
}

void DosMachine::push16(std::uint16_t value) {
  const std::uint32_t sp = (reg(UC_X86_REG_ESP) - 2) & 0xFFFF;
  set_reg(UC_X86_REG_ESP, (reg(UC_X86_REG_ESP) & 0xFFFF0000) | sp);
  write16(linear(static_cast<std::uint16_t>(reg(UC_X86_REG_SS)), sp), value);
}

std::uint16_t DosMachine::pop16() {
  const std::uint32_t sp = reg(UC_X86_REG_ESP) & 0xFFFF;
  const std::uint16_t value = read16(linear(static_cast<std::uint16_t>(reg(UC_X86_REG_SS)), sp));
  set_reg(UC_X86_REG_ESP, (reg(UC_X86_REG_ESP) & 0xFFFF0000) | ((sp + 2) & 0xFFFF));
  return value;
}

void DosMachine::set_carry(bool on) {
  const std::uint32_t flags = reg(UC_X86_REG_EFLAGS);
  set_reg(UC_X86_REG_EFLAGS, on ? flags | carry_flag : flags & ~carry_flag);
}

void DosMachine::set_zero(bool on) {
  const std::uint32_t flags = reg(UC_X86_REG_EFLAGS);
  set_reg(UC_X86_REG_EFLAGS, on ? flags | zero_flag : flags & ~zero_flag);
}

// --- Loading ---

void DosMachine::load(const std::vector<std::uint8_t>& image) {
  check(uc_open(UC_ARCH_X86, UC_MODE_16, &uc_), "opening the CPU");
  check(uc_mem_map(uc_, 0, memory_bytes, UC_PROT_ALL), "mapping memory");

  // Every vector on a bare iret, vector 08h on the system's timer routine.
  for (int v = 0; v < 256; ++v) {
    write16(static_cast<std::uint32_t>(v * 4), iret_offset);
    write16(static_cast<std::uint32_t>(v * 4 + 2), bios_segment);
  }
  write16(8 * 4, timer_offset);
  const std::uint32_t bios = linear(bios_segment, 0);
  write8(bios + sentinel_offset, 0xF4);
  write8(bios + top_sentinel_offset, 0xF4);
  write8(bios + iret_offset, 0xCF);
  check(uc_mem_write(uc_, bios + timer_offset, timer_routine, sizeof timer_routine), "BIOS");

  // Text video memory as DOS leaves it: blanks in light grey on black.
  for (int i = 0; i < columns * rows; ++i) write16(video_memory + static_cast<std::uint32_t>(2 * i), 0x0720);
  write8(0x449, 3);  // text mode 3
  write16(0x44A, columns);

  // The program segment prefix: int 20h at its start, the command tail at 80h.
  const std::uint32_t psp = linear(psp_segment, 0);
  write8(psp, 0xCD);
  write8(psp + 1, 0x20);
  write16(psp + 2, memory_top);
  std::string tail;
  for (const std::string& argument : options_.arguments) tail += " " + argument;
  if (tail.size() > 126) throw std::runtime_error("the command line is longer than DOS takes (126 characters)");
  write8(psp + 0x80, static_cast<std::uint8_t>(tail.size()));
  for (std::size_t i = 0; i < tail.size(); ++i)
    write8(psp + 0x81 + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(tail[i]));
  write8(psp + 0x81 + static_cast<std::uint32_t>(tail.size()), '\r');
  if (image.size() > 0xFF00) throw std::runtime_error("the image is larger than a .COM can be");
  check(uc_mem_write(uc_, psp + 0x100, image.data(), image.size()), "loading the image");
  blocks_.push_back(Block{psp_segment, static_cast<std::uint16_t>(memory_top - psp_segment)});

  // As DOS starts a .COM: every segment register on the prefix, SP at the segment's top with
  // a zero word pushed (a return there reaches int 20h).
  for (int id : {UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS}) set_reg(id, psp_segment);
  set_reg(UC_X86_REG_ESP, 0xFFFE);
  write16(psp + 0xFFFE, 0);
  set_reg(UC_X86_REG_EIP, 0x100);
  set_reg(UC_X86_REG_EFLAGS, 0x0002 | interrupt_flag);

  uc_hook hook = 0;
  check(uc_hook_add(uc_, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(&DosMachine::on_in), this, 1, 0, UC_X86_INS_IN),
        "hooking in");
  check(uc_hook_add(uc_, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(&DosMachine::on_out), this, 1, 0, UC_X86_INS_OUT),
        "hooking out");
  check(uc_hook_add(uc_, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&DosMachine::on_interrupt), this, 1, 0),
        "hooking int");
  // A hook on every instruction keeps the instruction pointer exact in the in and out hooks,
  // so the CPU can be stopped right after a transfer (the machine delivered an interrupt) and
  // go on from there; it also watches the interrupt flag while an interrupt waits for it.
  check(uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&DosMachine::on_code), this, 1, 0),
        "hooking code");
}

// --- Running ---

bool DosMachine::run(RunReport& report, std::string& error) {
  std::FILE* file = std::fopen(options_.image.c_str(), "rb");
  if (file == nullptr) {
    error = "cannot read " + options_.image;
    return false;
  }
  std::vector<std::uint8_t> image;
  std::uint8_t chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) image.insert(image.end(), chunk, chunk + n);
  std::fclose(file);
  report.image_bytes = static_cast<std::uint32_t>(image.size());

  try {
    load(image);
    set_timer_vector(&DosMachine::timer_vector);
    emulate_until(linear(bios_segment, top_sentinel_offset));
    if (!fault_.empty()) throw std::runtime_error(fault_);
    if (!exited_) throw std::runtime_error("the program stopped without ending through DOS");
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  if (section_held_) {
    section_held_ = false;
    interrupts_on();
  }
  report.status = status_;
  report.peak_paragraphs = peak_paragraphs_;
  return true;
}

// Runs the CPU until it reaches `sentinel` (or the program ends), taking care of whatever made
// it stop on the way: an interrupt to enter, a key wait, the interrupt flag to watch.
void DosMachine::emulate_until(std::uint32_t sentinel) {
  for (;;) {
    in_emulation_ = true;
    stop_leaves_linear_address_ = false;
    const uc_err err = uc_emu_start(uc_, linear_pc(), sentinel, 0, 0);
    in_emulation_ = false;
    if (stop_leaves_linear_address_) {
      stop_leaves_linear_address_ = false;
      set_reg(UC_X86_REG_EIP, (reg(UC_X86_REG_EIP) - (reg(UC_X86_REG_CS) << 4)) & 0xFFFF);
    }
    if (err != UC_ERR_OK) {
      char where[64];
      std::snprintf(where, sizeof where, " at %04X:%04X", reg(UC_X86_REG_CS), reg(UC_X86_REG_EIP) & 0xFFFF);
      throw std::runtime_error(std::string("the CPU stopped: ") + uc_strerror(err) + where);
    }
    if (exited_ || !fault_.empty()) return;
    if (linear_pc() == sentinel) return;
    handle_stops();
    if (exited_ || !fault_.empty()) return;
  }
}

void DosMachine::handle_stops() {
  if (entry_deferred_) {
    entry_deferred_ = false;
    enter_vector_and_run(8);
  }
  if (key_wait_) {
    key_wait_ = false;
    sync_interrupt_flag();  // the machine moves on only as far as the flag lets it
    if (const auto target = wait_target(); target && *target > machine_.frames()) machine_.run_until_frame(*target);
    if (end_frame_ && machine_.frames() >= *end_frame_) {
      ended_ = true;
      if (!options_.screen.empty() && !screen_written_) {
        screen_written_ = true;
        std::uint8_t cells[columns * rows * 2];
        check(uc_mem_read(uc_, video_memory, cells, sizeof cells), "video memory");
        if (!offline::write_screen_file(options_.screen, cells))
          throw std::runtime_error("cannot write " + options_.screen);
      }
    }
    finish_key_service();
  }
  if (interrupt_flag_rose_) {
    interrupt_flag_rose_ = false;
    watch_interrupt_flag_ = false;
    sync_interrupt_flag();
  }
}

// The machine's sections follow the CPU's interrupt flag: clear, a section is held, so the
// machine delivers no interrupt; set again, the section ends and a waiting one is delivered.
void DosMachine::sync_interrupt_flag() {
  const bool enabled = (reg(UC_X86_REG_EFLAGS) & interrupt_flag) != 0;
  if (!enabled && !section_held_) {
    section_held_ = true;
    interrupts_off();
  } else if (enabled && section_held_) {
    section_held_ = false;
    interrupts_on();
  }
}

// Enters an interrupt as the CPU does (flags, CS and IP pushed, IF and TF cleared, CS:IP from
// the vector table) with a return to the sentinel, runs it to its iret there, and puts every
// register back as it was.
void DosMachine::enter_vector_and_run(int vector) {
  Saved saved;
  for (std::size_t i = 0; i < std::size(Saved::ids); ++i) saved.values[i] = reg(Saved::ids[i]);
  const std::uint32_t flags = reg(UC_X86_REG_EFLAGS);
  push16(static_cast<std::uint16_t>(flags));
  push16(bios_segment);
  push16(sentinel_offset);
  set_reg(UC_X86_REG_EFLAGS, flags & ~(interrupt_flag | trap_flag));
  set_reg(UC_X86_REG_CS, read16(static_cast<std::uint32_t>(vector * 4 + 2)));
  set_reg(UC_X86_REG_EIP, read16(static_cast<std::uint32_t>(vector * 4)));
  sync_interrupt_flag();
  emulate_until(linear(bios_segment, sentinel_offset));
  if (exited_ || !fault_.empty()) return;
  for (std::size_t i = 0; i < std::size(Saved::ids); ++i) set_reg(Saved::ids[i], saved.values[i]);
  sync_interrupt_flag();
}

// The machine delivers IRQ 0: entered at once when the CPU is between runs, else as soon as the
// instruction sequence that made the transfer ends.
void DosMachine::timer_vector() {
  DosMachine* self = the_dos_machine;
  if (self == nullptr) return;
  if (self->in_emulation_) {
    self->entry_deferred_ = true;
    uc_emu_stop(self->uc_);
    return;
  }
  self->enter_vector_and_run(8);
}

// --- Ports ---

// A stop asked for in an instruction's hook takes effect before the next instruction.
void DosMachine::stop_in_instruction_hook() {
  stop_leaves_linear_address_ = true;
  uc_emu_stop(uc_);
}

// After a transfer: an interrupt the machine delivered meanwhile is entered once the CPU has
// stopped; one that waits for the interrupt flag has the flag watched.
void DosMachine::after_transfer() {
  if (entry_deferred_ || !fault_.empty()) {
    stop_in_instruction_hook();
    return;
  }
  if ((reg(UC_X86_REG_EFLAGS) & interrupt_flag) == 0 && machine_.interrupt_controller().timer_ready())
    watch_interrupt_flag_ = true;
}

std::uint32_t DosMachine::on_in(uc_struct*, std::uint32_t port, int size, void* user) {
  auto* self = static_cast<DosMachine*>(user);
  std::uint32_t value = 0xFFFFFFFF;
  self->sync_interrupt_flag();
  if (size == 2) {
    value = port_in16(static_cast<WORD>(port));
  } else {
    self->fault_ = "an in of a size the program does not use";
  }
  self->after_transfer();
  return value;
}

void DosMachine::on_out(uc_struct*, std::uint32_t port, int size, std::uint32_t value, void* user) {
  auto* self = static_cast<DosMachine*>(user);
  self->sync_interrupt_flag();
  if (size == 2) {
    port_out16(static_cast<WORD>(port), static_cast<WORD>(value));
  } else if (size == 1) {
    port_out8(static_cast<WORD>(port), static_cast<BYTE>(value));
  } else {
    self->fault_ = "an out of a size the program does not use";
  }
  self->after_transfer();
}

void DosMachine::on_code(uc_struct* uc, std::uint64_t address, std::uint32_t size, void* user) {
  auto* self = static_cast<DosMachine*>(user);
  if (self->cpu_286_) {
    std::string fault = self->cpu_286_->before_instruction(uc, address, size);
    if (!fault.empty()) {
      self->fault_ = std::move(fault);
      self->stop_in_instruction_hook();
      return;
    }
  }
  if (!self->watch_interrupt_flag_ || self->interrupt_flag_rose_) return;
  if ((self->reg(UC_X86_REG_EFLAGS) & interrupt_flag) != 0) {
    self->interrupt_flag_rose_ = true;
    self->stop_in_instruction_hook();
  }
}

// The player's start, found as quenda-render finds it: the timer's count written in full with
// the program's own routine on vector 08h.
void DosMachine::transfer(pc::Transfer kind, WORD port, WORD value) {
  if (kind != pc::Transfer::out8 || uc_ == nullptr) return;
  if (port == 0x43 && value == 0x34) {
    timer_written_ = true;
    count_bytes_ = 0;
  } else if (port == 0x40 && timer_written_ && ++count_bytes_ == 2 && !first_frame_) {
    const bool program_vector = read16(8 * 4 + 2) != bios_segment;
    if (program_vector) {
      first_frame_ = pc::frames_by(machine_.now());
      if (options_.frames) end_frame_ = *first_frame_ + *options_.frames;
    }
  }
}

// --- Interrupts and services ---

void DosMachine::on_interrupt(uc_struct*, std::uint32_t number, void* user) {
  auto* self = static_cast<DosMachine*>(user);
  try {
    self->interrupt(static_cast<int>(number));
  } catch (const std::exception& e) {
    self->fault_ = e.what();
    uc_emu_stop(self->uc_);
  }
}

void DosMachine::interrupt(int number) {
  // An int instruction has run: IP is past it. Anything else is a processor exception.
  const std::uint32_t ip = reg(UC_X86_REG_EIP) & 0xFFFF;
  const std::uint32_t cs = reg(UC_X86_REG_CS);
  const bool software = read8(linear(static_cast<std::uint16_t>(cs), (ip - 2) & 0xFFFF)) == 0xCD &&
                        read8(linear(static_cast<std::uint16_t>(cs), (ip - 1) & 0xFFFF)) == number;
  if (!software) {
    char text[96];
    std::snprintf(text, sizeof text, "processor exception %d at %04X:%04X", number, cs, ip);
    fault_ = text;
    uc_emu_stop(uc_);
    return;
  }
  switch (number) {
    case 0x08: {
      // Software interrupt 08h: through the vector, as the CPU does it.
      pc::system_bus().announce_int08();
      const std::uint32_t flags = reg(UC_X86_REG_EFLAGS);
      push16(static_cast<std::uint16_t>(flags));
      push16(static_cast<std::uint16_t>(cs));
      push16(static_cast<std::uint16_t>(ip));
      set_reg(UC_X86_REG_EFLAGS, flags & ~(interrupt_flag | trap_flag));
      set_reg(UC_X86_REG_CS, read16(8 * 4 + 2));
      set_reg(UC_X86_REG_EIP, read16(8 * 4));
      break;
    }
    case 0x10: video_service(); break;
    case 0x16: keyboard_service(); break;
    case 0x20: exit_program(0); break;
    case 0x21: dos_service(); break;
    default: {
      char text[64];
      std::snprintf(text, sizeof text, "int %02Xh is not provided", number);
      fault_ = text;
      uc_emu_stop(uc_);
    }
  }
}

void DosMachine::exit_program(int status) {
  status_ = status;
  exited_ = true;
  uc_emu_stop(uc_);
}

void DosMachine::video_service() {
  const std::uint32_t ax = reg(UC_X86_REG_EAX);
  switch ((ax >> 8) & 0xFF) {
    case 0x01: cursor_shape_ = static_cast<std::uint16_t>(reg(UC_X86_REG_ECX)); break;
    case 0x02: {
      const std::uint32_t dx = reg(UC_X86_REG_EDX);
      write8(0x450, static_cast<std::uint8_t>(dx));
      write8(0x451, static_cast<std::uint8_t>(dx >> 8));
      break;
    }
    case 0x03:
      set_reg(UC_X86_REG_EDX, (reg(UC_X86_REG_EDX) & 0xFFFF0000) | read16(0x450));
      set_reg(UC_X86_REG_ECX, (reg(UC_X86_REG_ECX) & 0xFFFF0000) | cursor_shape_);
      break;
    case 0x0E: teletype(static_cast<std::uint8_t>(ax)); break;
    case 0x0F: set_reg(UC_X86_REG_EAX, (ax & 0xFFFF0000) | (columns << 8) | 3); break;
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
  const std::uint32_t function = (reg(UC_X86_REG_EAX) >> 8) & 0xFF;
  if (function != 0x00 && function != 0x01 && function != 0x10 && function != 0x11) return;
  if (!key_available()) {
    // A foreground wait: the machine runs on outside the CPU's run, then the service ends.
    key_wait_ = true;
    uc_emu_stop(uc_);
    return;
  }
  finish_key_service();
}

void DosMachine::finish_key_service() {
  const std::uint32_t ax = reg(UC_X86_REG_EAX);
  const std::uint32_t function = (ax >> 8) & 0xFF;
  std::uint16_t word = esc_key;
  const bool scripted = !keys_.empty() && keys_.front().frame <= machine_.frames();
  if (scripted) word = keys_.front().word;
  if (function == 0x00 || function == 0x10) {
    if (scripted) keys_.pop_front();
  } else {
    set_zero(false);
  }
  set_reg(UC_X86_REG_EAX, (ax & 0xFFFF0000) | word);
}

// Counted once the program has set its own block's size: a .COM starts with all of memory.
void DosMachine::note_memory() {
  if (!block_set_) return;
  std::uint32_t used = 0;
  for (const Block& b : blocks_) used += b.paragraphs;
  peak_paragraphs_ = std::max(peak_paragraphs_, used);
}

std::uint16_t DosMachine::largest_free(std::uint16_t ignoring) const {
  std::vector<Block> taken;
  for (const Block& b : blocks_)
    if (b.segment != ignoring) taken.push_back(b);
  std::sort(taken.begin(), taken.end(), [](const Block& a, const Block& b) { return a.segment < b.segment; });
  std::uint32_t at = psp_segment;
  std::uint32_t largest = 0;
  for (const Block& b : taken) {
    if (b.segment > at) largest = std::max<std::uint32_t>(largest, b.segment - at);
    at = std::max<std::uint32_t>(at, std::uint32_t{b.segment} + b.paragraphs);
  }
  if (memory_top > at) largest = std::max<std::uint32_t>(largest, memory_top - at);
  return static_cast<std::uint16_t>(largest);
}

// First fit in conventional memory, as DOS's default strategy.
bool DosMachine::allocate(std::uint16_t paragraphs, std::uint16_t& segment, std::uint16_t& largest) {
  std::vector<Block> taken = blocks_;
  std::sort(taken.begin(), taken.end(), [](const Block& a, const Block& b) { return a.segment < b.segment; });
  std::uint32_t at = psp_segment;
  for (const Block& b : taken) {
    if (b.segment >= at + paragraphs) break;
    at = std::max<std::uint32_t>(at, std::uint32_t{b.segment} + b.paragraphs);
  }
  if (at + paragraphs > memory_top) {
    largest = largest_free(0);
    return false;
  }
  segment = static_cast<std::uint16_t>(at);
  blocks_.push_back(Block{segment, paragraphs});
  note_memory();
  return true;
}

bool DosMachine::resize(std::uint16_t segment, std::uint16_t paragraphs, std::uint16_t& largest) {
  for (Block& b : blocks_) {
    if (b.segment != segment) continue;
    std::uint32_t next = memory_top;
    for (const Block& other : blocks_)
      if (other.segment > segment && other.segment < next) next = other.segment;
    if (std::uint32_t{segment} + paragraphs > next) {
      largest = static_cast<std::uint16_t>(next - segment);
      return false;
    }
    b.paragraphs = paragraphs;
    if (segment == psp_segment) block_set_ = true;
    note_memory();
    return true;
  }
  largest = 0;
  return false;
}

void DosMachine::dos_service() {
  const std::uint32_t ax = reg(UC_X86_REG_EAX);
  const std::uint32_t bx = reg(UC_X86_REG_EBX) & 0xFFFF;
  const std::uint32_t cx = reg(UC_X86_REG_ECX) & 0xFFFF;
  const std::uint32_t dx = reg(UC_X86_REG_EDX) & 0xFFFF;
  const auto ds = static_cast<std::uint16_t>(reg(UC_X86_REG_DS));
  const auto es = static_cast<std::uint16_t>(reg(UC_X86_REG_ES));
  const auto set_ax = [this](std::uint32_t value) {
    set_reg(UC_X86_REG_EAX, (reg(UC_X86_REG_EAX) & 0xFFFF0000) | (value & 0xFFFF));
  };
  const auto fail = [&](std::uint32_t code) {
    set_ax(code);
    set_carry(true);
  };
  switch ((ax >> 8) & 0xFF) {
    case 0x25:
      write16((ax & 0xFF) * 4, static_cast<std::uint16_t>(dx));
      write16((ax & 0xFF) * 4 + 2, ds);
      break;
    case 0x35:
      set_reg(UC_X86_REG_EBX, (reg(UC_X86_REG_EBX) & 0xFFFF0000) | read16((ax & 0xFF) * 4));
      set_reg(UC_X86_REG_ES, read16((ax & 0xFF) * 4 + 2));
      break;
    case 0x3D: {
      std::string name;
      for (std::uint32_t i = 0; i < 128; ++i) {
        const std::uint8_t c = read8(linear(ds, (dx + i) & 0xFFFF));
        if (c == 0) break;
        name += static_cast<char>(c == '\\' ? '/' : c);
      }
      std::FILE* f = std::fopen(name.c_str(), "rb");
      if (f == nullptr) {
        fail(2);
        break;
      }
      files_.push_back(f);
      set_ax(static_cast<std::uint32_t>(first_handle + files_.size() - 1));
      set_carry(false);
      break;
    }
    case 0x3E:
      if (std::FILE* f = file_for(bx); f != nullptr) {
        std::fclose(f);
        files_[bx - first_handle] = nullptr;
        set_carry(false);
      } else {
        fail(6);
      }
      break;
    case 0x3F: {
      std::FILE* f = file_for(bx);
      if (f == nullptr) {
        fail(6);
        break;
      }
      std::vector<std::uint8_t> data(cx);
      const std::size_t got = std::fread(data.data(), 1, cx, f);
      for (std::size_t i = 0; i < got; ++i) write8(linear(ds, static_cast<std::uint32_t>((dx + i) & 0xFFFF)), data[i]);
      set_ax(static_cast<std::uint32_t>(got));
      set_carry(false);
      break;
    }
    case 0x40: {
      std::string text;
      for (std::uint32_t i = 0; i < cx; ++i) text += static_cast<char>(read8(linear(ds, (dx + i) & 0xFFFF)));
      if (bx == 1 || bx == 2) {
        std::fwrite(text.data(), 1, text.size(), bx == 1 ? stdout : stderr);
        for (char c : text) teletype(static_cast<std::uint8_t>(c));
        set_ax(cx);
        set_carry(false);
      } else {
        fail(6);
      }
      break;
    }
    case 0x42: {
      std::FILE* f = file_for(bx);
      const int whence = (ax & 0xFF) == 0 ? SEEK_SET : (ax & 0xFF) == 1 ? SEEK_CUR : SEEK_END;
      if (f == nullptr || std::fseek(f, static_cast<long>((cx << 16) | dx), whence) != 0) {
        fail(f == nullptr ? 6 : 25);
        break;
      }
      const long at = std::ftell(f);
      set_ax(static_cast<std::uint32_t>(at) & 0xFFFF);
      set_reg(UC_X86_REG_EDX, (reg(UC_X86_REG_EDX) & 0xFFFF0000) | ((static_cast<std::uint32_t>(at) >> 16) & 0xFFFF));
      set_carry(false);
      break;
    }
    case 0x48: {
      std::uint16_t segment = 0;
      std::uint16_t largest = 0;
      if (allocate(static_cast<std::uint16_t>(bx), segment, largest)) {
        set_ax(segment);
        set_carry(false);
      } else {
        set_reg(UC_X86_REG_EBX, (reg(UC_X86_REG_EBX) & 0xFFFF0000) | largest);
        fail(8);
      }
      break;
    }
    case 0x49: {
      const auto it =
          std::find_if(blocks_.begin() + 1, blocks_.end(), [es](const Block& b) { return b.segment == es; });
      if (it == blocks_.end()) {
        fail(9);
      } else {
        blocks_.erase(it);
        set_carry(false);
      }
      break;
    }
    case 0x4A: {
      std::uint16_t largest = 0;
      if (resize(es, static_cast<std::uint16_t>(bx), largest)) {
        set_carry(false);
      } else {
        set_reg(UC_X86_REG_EBX, (reg(UC_X86_REG_EBX) & 0xFFFF0000) | largest);
        fail(8);
      }
      break;
    }
    case 0x4C: exit_program(static_cast<int>(ax & 0xFF)); break;
    default: {
      char text[64];
      std::snprintf(text, sizeof text, "DOS function %02Xh is not provided", (ax >> 8) & 0xFF);
      fault_ = text;
      uc_emu_stop(uc_);
    }
  }
}

std::FILE* DosMachine::file_for(std::uint32_t handle) {
  if (handle < static_cast<std::uint32_t>(first_handle) || handle - first_handle >= files_.size()) return nullptr;
  return files_[handle - first_handle];
}

}  // namespace dosrun
