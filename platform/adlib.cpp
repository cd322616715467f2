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
    return port == kIndexPort ? 0x06 : 0xFF;  // OPL2 status: no timer has expired
}

void AdLib::Out8(uint16_t port, uint8_t value) {
    if (port == kIndexPort) {
        index_ = value;
    } else if (port == kDataPort) {
        for (auto* sink : sinks_) sink->OplWrite(scheduler_.Now(), index_, value);
    }
}

}  // namespace ts
