// The 8259 interrupt controller.
#include "platform/pic.h"

namespace ts {

int Pic::Acknowledge() {
    const uint8_t pending = irr_ & uint8_t(~imr_);
    for (int line = 0; line < 8; ++line) {
        const uint8_t bit = uint8_t(1u << line);
        if (isr_ & bit) return -1;  // this line or a higher priority one is in service
        if (pending & bit) {
            irr_ &= uint8_t(~bit);
            isr_ |= bit;
            return line;
        }
    }
    return -1;
}

uint8_t Pic::In8(uint16_t port) {
    return port == kMaskPort ? imr_ : 0xFF;
}

void Pic::Out8(uint16_t port, uint8_t value) {
    if (port == kMaskPort) {
        imr_ = value;
    } else if (port == kCommandPort && value == 0x20) {
        // Non-specific EOI: the highest-priority line in service is done.
        ++eoiCount_;
        for (int line = 0; line < 8; ++line) {
            if (isr_ & (1u << line)) {
                isr_ &= uint8_t(~(1u << line));
                break;
            }
        }
        scheduler_.Reschedule();
    }
}

}  // namespace ts
