// The BIOS: scan codes into keystrokes and its key buffer, and the text screen's services.
#include "platform/bios.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pc.h"
#include "tests/support/machine.h"

namespace ts {
namespace {

using testing_support::FixedMachine;

struct KeystrokeCase {
    std::vector<uint8_t> bytes;
    std::vector<uint16_t> keystrokes;
};

class BiosKeyboard : public ::testing::TestWithParam<KeystrokeCase> {};

TEST_P(BiosKeyboard, TurnsScanCodesIntoKeystrokes) {
    Pc pc(FixedMachine());
    Cycles t = 1000;
    for (uint8_t b : GetParam().bytes) pc.Keyboard().QueueScanCode(t, b);
    pc.Spend(pc.CyclesFor(0.5));
    std::vector<uint16_t> got;
    while (pc.Bios().KeyStatus()) got.push_back(pc.Bios().ReadKey());
    EXPECT_EQ(got, GetParam().keystrokes);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, BiosKeyboard,
    ::testing::Values(KeystrokeCase{{0x01, 0x81}, {0x011B}},              // Esc
                      KeystrokeCase{{0x19, 0x99}, {0x1970}},              // p
                      KeystrokeCase{{0x2A, 0x19, 0x99, 0xAA}, {0x1950}},  // Shift+P
                      KeystrokeCase{{0x2A, 0xAA, 0x36, 0xB6}, {}},  // shifts alone store nothing
                      KeystrokeCase{{0xE0, 0x48, 0xE0, 0xC8}, {0x4800}},  // cursor up
                      KeystrokeCase{{0x3B, 0xBB}, {0x3B00}},              // F1
                      KeystrokeCase{{0x19, 0x19, 0x19, 0x99},
                                    {0x1970, 0x1970, 0x1970}}));  // typematic

TEST(BiosKeyboardBuffer, HoldsFifteenKeystrokesAndDropsTheRest) {
    Pc pc(FixedMachine());
    for (int i = 0; i < 20; ++i) pc.Keyboard().QueueScanCode(Cycles(i), 0x1E);
    pc.Spend(pc.CyclesFor(0.5));
    EXPECT_EQ(pc.Bios().KeyCount(), 15u);
}

TEST(TextScreen, TeletypeScrollsAndReportsTheRowThatLeaves) {
    Pc pc(FixedMachine());
    std::vector<std::string> scrolled;
    pc.Bios().SetScrollRecorder([&](std::span<const uint8_t> row) {
        std::string s;
        for (size_t i = 0; i < row.size(); i += 2) s.push_back(char(row[i]));
        scrolled.push_back(s.substr(0, s.find_last_not_of(' ') + 1));
    });
    for (int line = 0; line < 26; ++line) {
        pc.Dos().CharOut(uint8_t('A' + line));
        pc.Dos().CharOut('\r');
        pc.Dos().CharOut('\n');
    }
    EXPECT_EQ(scrolled, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(pc.TextMemory()[0], 'C');
    EXPECT_EQ(pc.Bios().GetCursor(), (std::pair<uint8_t, uint8_t>{24, 0}));
}

TEST(TextScreen, WriteCharAttrLeavesTheCursorWhereItWas) {
    Pc pc(FixedMachine());
    pc.Bios().SetCursor(3, 78);
    pc.Bios().WriteCharAttr('x', 7, 3);
    EXPECT_EQ(pc.TextMemory()[(3 * 80 + 78) * 2], 'x');
    EXPECT_EQ(pc.TextMemory()[(4 * 80 + 0) * 2], 'x');  // a count runs on into the next row
    EXPECT_EQ(pc.Bios().GetCursor(), (std::pair<uint8_t, uint8_t>{3, 78}));
}

}  // namespace
}  // namespace ts
