// The port table: unclaimed ports and ports claimed twice.
#include "platform/private/device.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "platform/pc.h"
#include "tests/support/machine.h"

namespace ts {
namespace {

using testing_support::FixedMachine;

TEST(PortTable, APortNoDeviceClaimsReadsFFhAndAPortClaimedTwiceIsAWiringFault) {
    Pc pc(FixedMachine());
    EXPECT_EQ(pc.In8(0x3F8), 0xFF);  // no serial port on this machine
    pc.Out8(0x3F8, 0x12);
    EXPECT_EQ(pc.In8(0x3F8), 0xFF);
    EXPECT_EQ(pc.In8(0x388), 0x06);  // the AdLib's status: the card is there

    struct Nothing : PortDevice {
        explicit Nothing(std::vector<uint16_t> ports) : ports_(std::move(ports)) {}
        std::span<const uint16_t> Ports() const override { return ports_; }
        uint8_t In8(uint16_t) override { return 0; }
        void Out8(uint16_t, uint8_t) override {}
        std::vector<uint16_t> ports_;
    } a{{0x100, 0x101}}, b{{0x101}};
    PortTable table;
    table.Claim(&a);
    table.Claim(&a);  // a device may claim its own ports again
    EXPECT_EQ(table.In8(0x100), 0);
    EXPECT_THROW(table.Claim(&b), std::logic_error);
}

}  // namespace
}  // namespace ts
