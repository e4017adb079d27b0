/*
 * Carries each port transfer in three steps: the claiming device acts, the listeners are told,
 * then the clock moves on. The port functions at the end all use one shared bus, so a device must
 * be attached to that one to be reached.
 */
#include "platform/io_bus.h"

#include <algorithm>

#include "platform/port_io.h"

namespace pc {

void IoBus::attach(IoDevice& device) {
  // Only the address is kept, so the device must outlive its attachment.
  devices_.push_back(&device);
  // The cache may hold null for a port the new device claims.
  cache_valid_ = false;
}

void IoBus::detach(IoDevice& device) {
  devices_.erase(std::remove(devices_.begin(), devices_.end(), &device), devices_.end());
  cache_valid_ = false;
}

void IoBus::add_listener(BusListener& listener) { listeners_.push_back(&listener); }

void IoBus::remove_listener(BusListener& listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), &listener), listeners_.end());
}

// When two devices claim a port, the one attached first wins. A failed search is cached too, as
// null.
IoDevice* IoBus::device_for(WORD port) const {
  if (cache_valid_ && port == cached_port_) return cached_device_;
  IoDevice* found = nullptr;
  for (IoDevice* device : devices_)
    if (device->claims(port)) {
      found = device;
      break;
    }
  cached_port_ = port;
  cached_device_ = found;
  cache_valid_ = true;
  return found;
}

void IoBus::finish() {
  if (clock_ != nullptr) clock_->transfer_done();
}

WORD IoBus::in16(WORD port) {
  IoDevice* device = device_for(port);
  const WORD value = device != nullptr ? device->in16(port) : WORD{0xFFFF};
  for (BusListener* listener : listeners_) listener->transfer(Transfer::in16, port, value);
  // The value is already held, so transfers made while the clock runs cannot change it.
  finish();
  return value;
}

void IoBus::out16(WORD port, WORD value) {
  if (IoDevice* device = device_for(port)) device->out16(port, value);
  for (BusListener* listener : listeners_) listener->transfer(Transfer::out16, port, value);
  finish();
}

void IoBus::out8(WORD port, BYTE value) {
  if (IoDevice* device = device_for(port)) device->out8(port, value);
  // Listeners get the byte widened: 0x20 arrives as 0x0020.
  for (BusListener* listener : listeners_) listener->transfer(Transfer::out8, port, value);
  finish();
}

void IoBus::announce_irq0(std::uint64_t frames) {
  for (BusListener* listener : listeners_) listener->irq0(frames);
}

void IoBus::announce_int08() {
  for (BusListener* listener : listeners_) listener->int08();
}

IoBus& system_bus() {
  static IoBus bus;
  return bus;
}

}  // namespace pc

WORD port_in16(WORD port) { return pc::system_bus().in16(port); }
void port_out16(WORD port, WORD value) { pc::system_bus().out16(port, value); }
void port_out8(WORD port, BYTE value) { pc::system_bus().out8(port, value); }
