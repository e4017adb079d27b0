#pragma once
// Far memory on DOS: blocks from DOS's memory allocation, outside the program's segment. A
// FAR<T> holds the linear address of a T; every access loads a segment register with the
// address's paragraph and reaches the bytes at an offset below 16, so no access crosses a
// segment's 64 KB. Same interface as the plain-pointer one of the other builds.
#include <stddef.h>

#include "platform/file_stream.h"
#include "platform/types.h"

// The DOS layer's far operations (dos_memory.cpp).
DWORD dos_far_obtain(DWORD bytes, bool zero_filled);  // linear address, 0 when refused
void dos_far_release(DWORD linear);
void dos_far_get(DWORD linear, void* to, WORD bytes);
void dos_far_put(DWORD linear, const void* from, WORD bytes);
DWORD dos_file_read_far(FileStream* file, DWORD linear, DWORD bytes);

template <typename T>
class FAR;

// One element of a far block, read or written whole.
template <typename T>
class FarElement {
 public:
  explicit FarElement(DWORD linear) : linear_(linear) {}
  FarElement(const FarElement&) = default;
  operator T() const {
    T value;
    dos_far_get(linear_, &value, sizeof(T));
    return value;
  }
  FarElement& operator=(const T& value) {
    dos_far_put(linear_, &value, sizeof(T));
    return *this;
  }
  // One element given another's value (not its address: the default would copy the reference).
  FarElement& operator=(const FarElement& other) { return *this = static_cast<T>(other); }
  // An element that is itself a far reference is indexed in turn.
  auto operator[](DWORD index) const { return static_cast<T>(*this)[index]; }

 private:
  DWORD linear_;
};

template <typename T>
class FAR {
 public:
  FAR() = default;
  FAR(decltype(nullptr)) {}
  explicit FAR(DWORD linear) : linear_(linear) {}

  DWORD linear() const { return linear_; }
  FarElement<T> operator[](DWORD index) const { return FarElement<T>(linear_ + index * DWORD{sizeof(T)}); }
  FAR operator+(DWORD count) const { return FAR(linear_ + count * DWORD{sizeof(T)}); }
  bool operator==(decltype(nullptr)) const { return linear_ == 0; }
  bool operator==(const FAR& other) const { return linear_ == other.linear_; }

 private:
  DWORD linear_ = 0;
};

template <typename T>
inline FAR<T> far_obtain(DWORD bytes, bool zero_filled) {
  return FAR<T>(dos_far_obtain(bytes, zero_filled));
}

template <typename T>
inline void far_release(FAR<T> block) {
  dos_far_release(block.linear());
}

template <typename T>
inline DWORD file_read_far(FileStream* file, FAR<T> buffer, DWORD bytes) {
  return dos_file_read_far(file, buffer.linear(), bytes);
}

template <typename T>
inline void far_read(FAR<T> from, T* to, DWORD count) {
  dos_far_get(from.linear(), to, static_cast<WORD>(count * sizeof(T)));
}

template <typename T>
inline void far_write(FAR<T> to, const T* from, DWORD count) {
  dos_far_put(to.linear(), from, static_cast<WORD>(count * sizeof(T)));
}

// The same for a far reference read from a far block.
template <typename T>
inline void far_release(FarElement<FAR<T>> element) {
  far_release(static_cast<FAR<T>>(element));
}

template <typename T>
inline DWORD file_read_far(FileStream* file, FarElement<FAR<T>> element, DWORD bytes) {
  return file_read_far(file, static_cast<FAR<T>>(element), bytes);
}
