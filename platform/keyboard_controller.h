// The 8042 keyboard controller and the keyboard behind it: bytes arrive one at a time in port 60h,
// each raising IRQ 1, and the next waits until the previous one has been read.
//
// Ports: 60h output buffer (read), 61h system control port B (read and write; its acknowledge
// bit has no effect here).
#pragma once

#include <array>
#include <cstdint>
#include <deque>

#include "platform/device.h"
#include "platform/pic.h"
#include "platform/scheduler.h"

namespace ts {

class KeyboardController : public PortDevice, public TimedDevice {
  public:
    // The 8042's output buffer (the keyboard's bytes) and port B (bit 7 acknowledges a byte).
    static constexpr uint16_t kDataPort = 0x60;
    static constexpr uint16_t kControlPort = 0x61;
    static constexpr std::array<uint16_t, 2> kPorts{kDataPort, kControlPort};

    KeyboardController(Scheduler& scheduler, Pic& pic) : scheduler_(scheduler), pic_(pic) {}

    // Queues a byte from the keyboard; it reaches port 60h with IRQ 1 at or after `when`, once
    // the previous byte has been read.
    void QueueScanCode(Cycles when, uint8_t scanCode);
    // Nothing queued and nothing unread in port 60h.
    bool Idle() const { return queue_.empty() && !outputFull_; }

    std::span<const uint16_t> Ports() const override { return kPorts; }
    uint8_t In8(uint16_t port) override;
    void Out8(uint16_t port, uint8_t value) override;
    Cycles NextDue() const override;
    void RunDue() override;

  private:
    struct QueuedByte {
        Cycles when;
        uint8_t byte;
    };
    Scheduler& scheduler_;
    Pic& pic_;
    std::deque<QueuedByte> queue_;
    uint8_t port60_ = 0;
    bool outputFull_ = false;
    uint8_t port61_ = 0;
};

}  // namespace ts
