#pragma once
// Memory blocks that may be larger than one 64 KB segment: the pattern storage and the sample
// load buffer. A FAR<T> refers to T's in such a block: it is indexed, moved on by a count and
// compared with null like a pointer, and an element is read or written whole (a 16-bit build
// reaches it through a segment register per access, so no reference to it is kept). Here the
// blocks are ordinary memory blocks and FAR<T> is a plain pointer.
#include "platform/file_stream.h"
#include "platform/memory_blocks.h"

template <typename T>
using FAR = T*;

// A block of `bytes` bytes (zero-filled or not), or null; a request for zero bytes is refused.
template <typename T>
inline FAR<T> far_obtain(DWORD bytes, bool zero_filled) {
  return static_cast<T*>(memory_obtain(bytes, zero_filled));
}

template <typename T>
inline void far_release(FAR<T> block) {
  memory_release(block);
}

// Reads into a far block; returns the count read.
template <typename T>
inline DWORD file_read_far(FileStream* file, FAR<T> buffer, DWORD bytes) {
  return file_read(file, buffer, bytes);
}

// Copies `count` elements of a far block, from `from` on, into near memory: a run of at most
// 32 KB, which a 16-bit build reaches with one segment load instead of one per element.
template <typename T>
inline void far_read(FAR<T> from, T* to, DWORD count) {
  for (DWORD i = 0; i < count; ++i) to[i] = from[i];
}

// Copies `count` elements from near memory into a far block, from `to` on: a run of at most
// 32 KB, as far_read.
template <typename T>
inline void far_write(FAR<T> to, const T* from, DWORD count) {
  for (DWORD i = 0; i < count; ++i) to[i] = from[i];
}
