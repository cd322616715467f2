// The 8259 programmable interrupt controller, as the BIOS sets it up: eight request lines, IRQ 0
// the highest priority, vectors 08h-0Fh, non-specific end of interrupt.
//
// Ports: 20h command (20h: end of interrupt), 21h interrupt mask (read and write).
#pragma once

#include <array>
#include <cstdint>

#include "platform/private/device.h"
#include "platform/scheduler.h"

namespace ts {

// The request lines the show's devices use.
inline constexpr int kIrqTimer = 0;
inline constexpr int kIrqKeyboard = 1;
// The vector of IRQ 0; line n raises vector kIrqVectorBase + n.
inline constexpr uint8_t kIrqVectorBase = 0x08;

class Pic : public PortDevice {
  public:
    // The master 8259's command port (EOI) and its interrupt mask.
    static constexpr uint16_t kCommandPort = 0x20;
    static constexpr uint16_t kMaskPort = 0x21;
    static constexpr std::array<uint16_t, 2> kPorts{kCommandPort, kMaskPort};

    explicit Pic(Scheduler& scheduler) : scheduler_(scheduler) {}

    // A device's request: latched until the processor accepts it. A second request on a line
    // that is still waiting merges with the first.
    void Raise(int line) { irr_ |= uint8_t(1u << line); }
    // The processor's acknowledge: the highest-priority line requesting and not masked, provided
    // no line of the same or higher priority is in service. That line moves from requested to
    // in service and its number is returned; -1 when there is none.
    int Acknowledge();

    std::span<const uint16_t> Ports() const override { return kPorts; }
    uint8_t In8(uint16_t port) override;
    void Out8(uint16_t port, uint8_t value) override;

    uint64_t EoiCount() const { return eoiCount_; }

  private:
    Scheduler& scheduler_;
    uint8_t irr_ = 0;  // interrupt request register
    uint8_t isr_ = 0;  // in-service register
    uint8_t imr_ = 0;  // interrupt mask register
    uint64_t eoiCount_ = 0;
};

}  // namespace ts
