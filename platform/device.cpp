// The machine's port table.
#include "platform/private/device.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace ts {

void PortTable::Claim(PortDevice* device) {
    auto it = std::find(devices_.begin(), devices_.end(), device);
    if (it == devices_.end()) {
        if (devices_.size() > 0xFF) throw std::logic_error("port table: too many devices");
        devices_.push_back(device);
        it = devices_.end() - 1;
    }
    const uint8_t index = uint8_t(it - devices_.begin());
    for (uint16_t port : device->Ports()) {
        if (owner_[port] != 0 && owner_[port] != index)
            throw std::logic_error("port table: port " + std::to_string(port) +
                                   " claimed by two devices");
        owner_[port] = index;
    }
}

}  // namespace ts
