// What listens to the OPL2: every write to the AdLib ports' data register, with its virtual time.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace ts {

// Receives every write to the AdLib ports' data register with its virtual time.
class OplSink {
  public:
    virtual ~OplSink() = default;
    virtual void OplWrite(Cycles when, uint8_t reg, uint8_t value) = 0;
};

}  // namespace ts
