// Far blocks through DOS's memory allocation and files through DOS's handles.
#include "dos/dos_services.h"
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
  // 0xFFFF0 bytes round up to 0xFFFF paragraphs, the most a WORD holds; one byte more would wrap
  // the count to 0.
  if (bytes == 0 || bytes > 0xFFFF0) return 0;
  const auto paragraphs = static_cast<WORD>((bytes + 15) >> 4);
  // Function 48h takes the size in paragraphs and returns the block's segment in AX, or sets carry
  // on failure.
  DWORD ax = 0x4800;
  bool failed = false;
  asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : "b"(paragraphs) : "memory");
  if (failed) return 0;
  const DWORD linear = (ax & 0xFFFF) << 4;
  // The requested size is recorded, not the rounded one, so the checking build also stops accesses
  // to the padding.
  note_block(linear, bytes);
  if (zero_filled) {
    // Clearing goes in 32 KB pieces with the segment worked out afresh for each, because an offset
    // below 16 plus 0x8000 stays within one 64 KB segment.
    for (DWORD done = 0; done < bytes; done += 0x8000) {
      const DWORD part = bytes - done > 0x8000 ? 0x8000 : bytes - done;
      const DWORD at = linear + done;
      asm volatile("pushw %%es\n\tmovw %w0, %%es\n\trep stosb\n\tpopw %%es"
                   :
                   : "r"(paragraph_of(at)), "D"(DWORD{offset_of(at)}), "c"(part), "a"(0)
                   : "memory", "cc");
    }
  }
  return linear;
}

// Expects the address that dos_far_obtain returned; its failure value 0 is accepted and ignored.
void dos_far_release(DWORD linear) {
  if (linear == 0) return;
  forget_block(linear);
  // Function 49h takes the segment in ES, which is restored afterwards for the surrounding code.
  asm volatile("pushw %%es\n\tmovw %w0, %%es\n\tint $0x21\n\tpopw %%es"
               :
               : "r"(paragraph_of(linear)), "a"(0x4900)
               : "memory", "cc");
}

void dos_far_get(DWORD linear, void* to, WORD bytes) {
  check_access(linear, bytes);
  auto* d = static_cast<BYTE*>(to);
  const WORD segment = paragraph_of(linear);
  const WORD offset = offset_of(linear);
  // FS is loaded and restored around each byte, so the near pointer d keeps working through the
  // usual segments. The offset starts at 15 or less, so counts up to 65521 stay inside the
  // segment.
  for (WORD i = 0; i < bytes; ++i) {
    BYTE value = 0;
    asm volatile("pushw %%fs\n\tmovw %w1, %%fs\n\tmovb %%fs:(%w2), %b0\n\tpopw %%fs"
                 : "=q"(value)
                 : "r"(segment), "b"(static_cast<WORD>(offset + i))
                 : "memory");
    d[i] = value;
  }
}

void dos_far_put(DWORD linear, const void* from, WORD bytes) {
  check_access(linear, bytes);
  const auto* s = static_cast<const BYTE*>(from);
  const WORD segment = paragraph_of(linear);
  const WORD offset = offset_of(linear);
  for (WORD i = 0; i < bytes; ++i)
    asm volatile("pushw %%fs\n\tmovw %w0, %%fs\n\tmovb %b1, %%fs:(%w2)\n\tpopw %%fs"
                 :
                 : "r"(segment), "q"(s[i]), "b"(static_cast<WORD>(offset + i))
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
  // DOS reads into DS:DX, so DS points at the target only during the call; the operands are all
  // registers because memory operands would be addressed through the changed DS.
  DWORD ax = 0x3F00;
  bool failed = false;
  asm volatile("pushw %%ds\n\tmovw %w2, %%ds\n\tint $0x21\n\tpopw %%ds"
               : "+a"(ax), "=@ccc"(failed)
               : "r"(segment), "b"(handle), "c"(bytes), "d"(offset)
               : "memory");
  return failed ? -1 : static_cast<long>(ax & 0xFFFF);
}

}  // namespace

FileStream* file_open(const char* name) {
  FileStream* stream = nullptr;
  // The scan runs on to the end, so the last free slot is taken; with four files open the result
  // is null.
  for (FileStream& s : streams)
    if (!s.open) stream = &s;
  if (stream == nullptr) return nullptr;
  // Function 3Dh with AL 0 opens for reading only.
  DWORD ax = 0x3D00;
  bool failed = false;
  asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : "d"(name) : "memory");
  if (failed) return nullptr;
  // The slot is claimed only after DOS succeeds, so a failed open uses none up.
  stream->handle = static_cast<WORD>(ax);
  stream->open = true;
  return stream;
}

bool file_seek(FileStream* file, DWORD offset) {
  bool failed = false;
  // AL 0 counts from the start of the file, with the offset split over CX:DX: 0x12345 goes as 1
  // and 0x2345.
  DWORD ax = 0x4200;
  asm volatile("int $0x21"
               : "+a"(ax), "=@ccc"(failed)
               : "b"(file->handle), "c"(offset >> 16), "d"(offset & 0xFFFF)
               : "memory");
  return !failed;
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
  asm volatile("int $0x21" : : "a"(0x3E00), "b"(file->handle) : "memory", "cc");
  // This returns the slot to file_open, so the pointer must not be used after closing.
  file->open = false;
}
