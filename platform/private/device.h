// What a device of the virtual PC can be: something on the I/O bus, something with work that falls
// due at a virtual time, and the machine's table of which device answers which port.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "platform/clock.h"

namespace ts {

// A device that answers IN and OUT on the ports it claims.
class PortDevice {
  public:
    // The ports the device answers, each named once, in its own header.
    virtual std::span<const uint16_t> Ports() const = 0;
    virtual uint8_t In8(uint16_t port) = 0;
    virtual void Out8(uint16_t port, uint8_t value) = 0;

  protected:
    ~PortDevice() = default;
};

// A device with work at virtual times (a timer's output, a frame's retrace, a byte arriving). The
// scheduler runs it when the earliest of its NextDue() times is reached.
class TimedDevice {
  public:
    // The earliest virtual time at which RunDue() has something to do; kNever when nothing is
    // pending.
    virtual Cycles NextDue() const = 0;
    // Does everything that has fallen due by now.
    virtual void RunDue() = 0;

  protected:
    ~TimedDevice() = default;
};

// The I/O address space: 64 K ports, each answered by at most one device. A port no device claims
// reads FFh (nothing drives the bus) and ignores writes.
class PortTable {
  public:
    PortTable() { devices_.push_back(nullptr); }
    // Gives the device the ports it answers. A port claimed twice is a wiring fault of the
    // machine.
    void Claim(PortDevice* device);
    uint8_t In8(uint16_t port) {
        PortDevice* device = devices_[owner_[port]];
        return device ? device->In8(port) : 0xFF;
    }
    void Out8(uint16_t port, uint8_t value) {
        if (PortDevice* device = devices_[owner_[port]]) device->Out8(port, value);
    }

  private:
    std::vector<uint8_t> owner_ = std::vector<uint8_t>(0x10000, 0);  // into devices_; 0: none
    std::vector<PortDevice*> devices_;
};

}  // namespace ts
