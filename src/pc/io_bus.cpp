/*
 * Carries each port operation to the device that claims the port, then to the listeners for that
 * kind of transfer, and last to the clock. The global port functions at the end feed one
 * process-wide bus. Finding the device goes through a small cache, which attach and detach empty.
 * Devices and listeners are held as plain pointers, so each must be detached or removed before it
 * is destroyed.
 */
#include "pc/io_bus.h"

#include <algorithm>

#include "platform/port_io.h"

namespace pc {

void IoBus::attach(IoDevice& device) {
  devices_.push_back(&device);
  // A remembered null would otherwise hide the new device on a port used before it came.
  found_.fill(Found{});
}

void IoBus::detach(IoDevice& device) {
  devices_.erase(std::remove(devices_.begin(), devices_.end(), &device), devices_.end());
  found_.fill(Found{});
}

void IoBus::add_listener(BusListener& listener) {
  listeners_.push_back(&listener);
  const unsigned kinds = listener.transfer_kinds();
  for (unsigned kind = 0; kind < hearing_.size(); ++kind)
    if ((kinds & transfer_bit(static_cast<Transfer>(kind))) != 0) hearing_[kind].push_back(&listener);
}

void IoBus::remove_listener(BusListener& listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), &listener), listeners_.end());
  // The listener also stands in the list of each kind it asked for; left there, it would still be
  // called.
  for (std::vector<BusListener*>& hearing : hearing_)
    hearing.erase(std::remove(hearing.begin(), hearing.end(), &listener), hearing.end());
}

IoDevice* IoBus::device_for(WORD port) const {
  const Found& found = found_[slot(port)];
  // The key tells apart ports that share a slot: 0x40 and 0x141 both hash to 0x40, but their keys
  // are 0x41 and 0x142.
  if (found.key == std::uint32_t{port} + 1) return found.device;
  return look_up(port);
}

IoDevice* IoBus::look_up(WORD port) const {
  IoDevice* claimant = nullptr;
  // When two devices claim a port, the one attached first gets it.
  for (IoDevice* device : devices_)
    if (device->claims(port)) {
      claimant = device;
      break;
    }
  // Null is stored too, so repeated use of an unclaimed port need not ask the devices again.
  found_[slot(port)] = Found{std::uint32_t{port} + 1, claimant};
  return claimant;
}

void IoBus::finish() {
  if (clock_ != nullptr) clock_->transfer_done();
}

WORD IoBus::in16(WORD port) {
  IoDevice* device = device_for(port);
  const WORD value = device != nullptr ? device->in16(port) : WORD{0xFFFF};
  tell(Transfer::in16, port, value);
  finish();
  return value;
}

void IoBus::out16(WORD port, WORD value) {
  if (IoDevice* device = device_for(port)) device->out16(port, value);
  tell(Transfer::out16, port, value);
  finish();
}

void IoBus::out8(WORD port, BYTE value) {
  if (IoDevice* device = device_for(port)) device->out8(port, value);
  tell(Transfer::out8, port, value);
  finish();
}

void IoBus::announce_irq0(std::uint64_t frames) {
  for (BusListener* listener : listeners_) listener->irq0(frames);
}

void IoBus::announce_int08() {
  for (BusListener* listener : listeners_) listener->int08();
}

namespace {

// The system bus lives as long as the process: initialised as a constant, so a port
// operation reaches it without a first-use check, and never destroyed, so whatever
// detaches from it at exit still finds it.
union SystemBus {
  constexpr SystemBus() : bus() {}
  ~SystemBus() {}
  IoBus bus;
};

constinit SystemBus system;

}  // namespace

IoBus& system_bus() { return system.bus; }

}  // namespace pc

WORD port_in16(WORD port) { return pc::system.bus.in16(port); }
void port_out16(WORD port, WORD value) { pc::system.bus.out16(port, value); }
void port_out8(WORD port, BYTE value) { pc::system.bus.out8(port, value); }
