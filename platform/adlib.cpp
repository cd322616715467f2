// The AdLib card's ports.
#include "platform/adlib.h"

namespace ts {

void AdLib::AddSink(OplSink* sink) {
    sinks_.push_back(sink);
}

void AdLib::RemoveSink(OplSink* sink) {
    std::erase(sinks_, sink);
}

uint8_t AdLib::In8(uint16_t port) {
    return port == 0x388 ? 0x06 : 0xFF;  // OPL2 status: no timer has expired
}

void AdLib::Out8(uint16_t port, uint8_t value) {
    if (port == 0x388) {
        index_ = value;
    } else if (port == 0x389) {
        for (auto* sink : sinks_) sink->OplWrite(scheduler_.Now(), index_, value);
    }
}

}  // namespace ts
