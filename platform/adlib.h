// The AdLib card's ports: 388h latches an OPL2 register index (and reads the chip's status), 389h
// writes the data. Each data write goes, with its virtual time, to every attached sink: the chip
// emulator that renders audio, register logs, capture writers.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/device.h"
#include "platform/opl_sink.h"
#include "platform/scheduler.h"

namespace ts {

class AdLib : public PortDevice {
  public:
    explicit AdLib(const Scheduler& scheduler) : scheduler_(scheduler) {}

    void AddSink(OplSink* sink);
    void RemoveSink(OplSink* sink);

    uint8_t In8(uint16_t port) override;
    void Out8(uint16_t port, uint8_t value) override;

  private:
    const Scheduler& scheduler_;
    uint8_t index_ = 0;
    std::vector<OplSink*> sinks_;
};

}  // namespace ts
