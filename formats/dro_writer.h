// A DOSBox raw OPL capture, version 2.0: the chip writes as (code, value) pairs with delays in
// milliseconds.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/opl_sink.h"

namespace ts {

class DroWriter final : public OplSink {
  public:
    explicit DroWriter(uint32_t cpuHz) : cpuHz_(cpuHz) {}

    // Writes to registers the chip lacks are left out (they change nothing, and the code table
    // has room only for the real ones). Each write goes at the millisecond its virtual time falls
    // on, floor(when * 1000 / cpuHz): the delays carry their fractions and never drift.
    void OplWrite(Cycles when, uint8_t reg, uint8_t value) override;

    // The whole file for a run that ended at virtual time `end`.
    std::vector<uint8_t> Bytes(Cycles end) const;

  private:
    struct Write {
        uint64_t ms;
        uint8_t reg;
        uint8_t value;
    };
    uint64_t MsAt(Cycles when) const;

    uint32_t cpuHz_;
    std::vector<Write> writes_;
};

}  // namespace ts
