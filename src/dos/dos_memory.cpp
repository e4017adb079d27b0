// Far blocks through DOS's memory allocation and files through DOS's handles.
#include "dos/dos_services.h"
#include "dos/system_call.h"
#include "platform/far_memory.h"
#include "platform/file_stream.h"

namespace {

// A linear address is reached as paragraph:offset with the offset below 16.
WORD paragraph_of(DWORD linear) { return static_cast<WORD>(linear >> 4); }
// For example, 0x12345 splits into paragraph 0x1234 and offset 5.
WORD offset_of(DWORD linear) { return static_cast<WORD>(linear & 15); }

#if defined(QUENDA_DOS_CHECKED)
// The checking build keeps the blocks it handed out and stops at any far access outside them.
constexpr int most_blocks = 8;
struct Block {
  // A start of 0 marks a free slot; end is exclusive.
  DWORD start;
  DWORD end;
};
Block blocks[most_blocks];

void note_block(DWORD start, DWORD bytes) {
  for (Block& b : blocks)
    if (b.start == 0) {
      b = Block{start, start + bytes};
      return;
    }
}

void forget_block(DWORD start) {
  for (Block& b : blocks)
    if (b.start == start) b = Block{0, 0};
}

// The whole range must lie inside one recorded block; touching two neighbouring blocks stops the
// program too.
void check_access(DWORD linear, DWORD bytes) {
  for (const Block& b : blocks)
    if (b.start != 0 && linear >= b.start && linear + bytes <= b.end) return;
  const char message[] = "far access outside its block\r\n";
  dos_write(2, message, sizeof message - 1);
  dos_exit(3);
}
#else
// In the ordinary build the same calls do nothing, so callers need no conditionals.
void note_block(DWORD, DWORD) {}
void forget_block(DWORD) {}
void check_access(DWORD, DWORD) {}
#endif

}  // namespace

DWORD dos_far_obtain(DWORD bytes, bool zero_filled) {
  if (bytes == 0 || bytes > 0xFFFF0) return 0;
  SystemCallRegisters r;
  r.eax = 0x4800;
  r.ebx = (bytes + 15) >> 4;
  system_call(SystemVector::dos, r);
  if (r.carry()) return 0;
  const DWORD linear = DWORD{r.ax()} << 4;
  note_block(linear, bytes);
  if (zero_filled) {
    for (DWORD done = 0; done < bytes; done += 0x8000) {
      const DWORD part = bytes - done > 0x8000 ? 0x8000 : bytes - done;
      const DWORD at = linear + done;
      // rep stosb moves DI on and counts CX down: both are outputs of the instruction.
      DWORD di = offset_of(at);
      DWORD cx = part;
      asm volatile("pushw %%es\n\tmovw %w2, %%es\n\trep stosb\n\tpopw %%es"
                   : "+D"(di), "+c"(cx)
                   : "r"(paragraph_of(at)), "a"(0)
                   : "memory", "cc");
    }
  }
  return linear;
}

void dos_far_release(DWORD linear) {
  if (linear == 0) return;
  forget_block(linear);
  SystemCallRegisters r;
  r.eax = 0x4900;
  r.es = paragraph_of(linear);
  system_call(SystemVector::dos, r);
}

// One segment load for the whole run: rep movsb with the far side's segment in FS (read) or
// ES (write); the near side is the program's own segment. The run stays inside one segment: a
// linear address's offset is below 16.
void dos_far_get(DWORD linear, void* to, WORD bytes) {
  check_access(linear, bytes);
  DWORD si = offset_of(linear);
  auto di = reinterpret_cast<DWORD>(to);
  DWORD cx = bytes;
  asm volatile("pushw %%fs\n\tmovw %w3, %%fs\n\trep movsb %%fs:(%%si), %%es:(%%di)\n\tpopw %%fs"
               : "+S"(si), "+D"(di), "+c"(cx)
               : "r"(paragraph_of(linear))
               : "memory");
}

void dos_far_put(DWORD linear, const void* from, WORD bytes) {
  check_access(linear, bytes);
  auto si = reinterpret_cast<DWORD>(from);
  DWORD di = offset_of(linear);
  DWORD cx = bytes;
  asm volatile("pushw %%es\n\tmovw %w3, %%es\n\trep movsb %%ds:(%%si), %%es:(%%di)\n\tpopw %%es"
               : "+S"(si), "+D"(di), "+c"(cx)
               : "r"(paragraph_of(linear))
               : "memory");
}

// --- Files ---

struct FileStream {
  WORD handle;
  // False means the slot is free, which is the state of all four at start-up.
  bool open;
};

namespace {

FileStream streams[4];

// One read of at most 32 KB into paragraph:offset; the count read, or -1.
long read_into(WORD handle, WORD segment, WORD offset, WORD bytes) {
  SystemCallRegisters r;
  r.eax = 0x3F00;
  r.ebx = handle;
  r.ecx = bytes;
  r.edx = offset;
  r.ds = segment;
  system_call(SystemVector::dos, r);
  return r.carry() ? -1 : static_cast<long>(r.ax());
}

}  // namespace

FileStream* file_open(const char* name) {
  FileStream* stream = nullptr;
  for (FileStream& s : streams)
    if (!s.open) stream = &s;
  if (stream == nullptr) return nullptr;
  SystemCallRegisters r;
  r.eax = 0x3D00;
  r.edx = reinterpret_cast<DWORD>(name);
  system_call(SystemVector::dos, r);
  if (r.carry()) return nullptr;
  stream->handle = r.ax();
  stream->open = true;
  return stream;
}

bool file_seek(FileStream* file, DWORD offset) {
  SystemCallRegisters r;
  r.eax = 0x4200;
  r.ebx = file->handle;
  r.ecx = offset >> 16;
  r.edx = offset & 0xFFFF;
  system_call(SystemVector::dos, r);
  return !r.carry();
}

namespace {

// Returns the bytes actually read; an error and the end of the file both show only as a short
// count. A request for 70000 bytes becomes reads of 32768, 32768 and 4464.
DWORD read_linear(FileStream* file, DWORD linear, DWORD bytes) {
  DWORD done = 0;
  while (done < bytes) {
    const DWORD at = linear + done;
    const auto part = static_cast<WORD>(bytes - done > 0x8000 ? 0x8000 : bytes - done);
    const long got = read_into(file->handle, paragraph_of(at), offset_of(at), part);
    if (got <= 0) break;
    done += static_cast<DWORD>(got);
    // A short piece means the file has ended, so no further call is made.
    if (got < part) break;
  }
  return done;
}

}  // namespace

DWORD file_read(FileStream* file, void* buffer, DWORD bytes) {
  WORD segment = 0;
  // A near pointer is an offset into DS, so adding DS times 16 gives the linear address that
  // read_linear expects.
  asm volatile("movw %%ds, %0" : "=r"(segment));
  return read_linear(file, (DWORD{segment} << 4) + reinterpret_cast<DWORD>(buffer), bytes);
}

DWORD dos_file_read_far(FileStream* file, DWORD linear, DWORD bytes) {
  // The full range is checked before reading, as DOS writes to the memory directly.
  check_access(linear, bytes);
  return read_linear(file, linear, bytes);
}

void file_close(FileStream* file) {
  SystemCallRegisters r;
  r.eax = 0x3E00;
  r.ebx = file->handle;
  system_call(SystemVector::dos, r);
  file->open = false;
}
