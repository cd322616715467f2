// The AdLib card's ports: 388h latches an OPL2 register index (and reads the chip's status), 389h
// writes the data. Each data write goes, with its virtual time, to every attached sink: the chip
// emulator that renders audio, register logs, capture writers.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/opl_sink.h"
#include "platform/private/device.h"
#include "platform/scheduler.h"

namespace ts {

class AdLib : public PortDevice {
  public:
    // The OPL2's index (and status) port and its data port.
    static constexpr uint16_t kIndexPort = 0x388;
    static constexpr uint16_t kDataPort = 0x389;
    static constexpr std::array<uint16_t, 2> kPorts{kIndexPort, kDataPort};

    explicit AdLib(const Scheduler& scheduler) : scheduler_(scheduler) {}

    void AddSink(OplSink* sink);
    void RemoveSink(OplSink* sink);
    // Every sink attached now, in the order they hear a write.
    const std::vector<OplSink*>& Sinks() const { return sinks_; }

    std::span<const uint16_t> Ports() const override { return kPorts; }
    uint8_t In8(uint16_t port) override;
    void Out8(uint16_t port, uint8_t value) override;

  private:
    const Scheduler& scheduler_;
    uint8_t index_ = 0;
    std::vector<OplSink*> sinks_;
};

}  // namespace ts
