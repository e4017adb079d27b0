#pragma once
// A device on the PC's I/O bus: it claims a fixed set of ports while it is attached and
// answers the transfers to them. This is all a device knows of the machine.
#include "platform/types.h"

namespace pc {

class IoDevice {
 public:
  virtual ~IoDevice() = default;
  virtual bool claims(WORD port) const = 0;
  virtual WORD in16(WORD port) = 0;
  virtual void out16(WORD port, WORD value) = 0;
  virtual void out8(WORD port, BYTE value) = 0;
};

}  // namespace pc
