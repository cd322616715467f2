// Tests of the keyboard handler, the key table, the scan-code recorder and the buffer flush.
#include "input/keyboard.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <vector>

#include "state/show.h"
#include "tests/support/machine.h"

namespace ts {
namespace {

// Drives the show's keyboard code with raw scan codes on an emulated machine and compares the
// flags it leaves behind. Key table tests call UpdateKeySet directly, while handler tests point
// interrupt 9 at the show's code and send bytes through Type, so the same bytes also reach the
// BIOS. Results are read from the show's state, the BIOS key count and the interrupt controller's
// EOI count. The old vector has to be saved before a handler goes in, and both SetDefaultKeys and
// ResetKeysToDefaults have to run before the factory codes are live.
Pc::Options TestOptions() {
    return testing_support::TestMachine(testing_support::kMidnight);
}

class KeyboardTest : public ::testing::Test {
  protected:
    // The show's start-up order: vector saved, handler installed, then the key codes.
    void InstallLikeTheShow() {
        // The save comes first because the saved vector is what RestoreKeyboardVector puts back.
        // Saved after the install, it would be the show's own handler and the BIOS entry would be
        // lost.
        SaveKeyboardVector(show);
        InstallKeyboardHandler(show);
        SetDefaultKeys(show);
        // SetDefaultKeys alone leaves two buttons swapped in the live codes, 0x2C before 0x2A, so
        // this second call is needed to make the factory order live.
        ResetKeysToDefaults(show);
    }

    // Lets the keyboard deliver the bytes, one interrupt each, and waits until all are taken.
    void Type(std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) pc.Keyboard().QueueScanCode(pc.Now(), b);
        // The wait is bounded at 1000 steps, so bytes that are not taken fail the assertion below
        // and do not hang the run. That assertion leaves Type but not the calling test.
        for (int i = 0; i < 1000 && !pc.Keyboard().Idle(); ++i) pc.Spend(pc.CyclesFor(0.001));
        ASSERT_TRUE(pc.Keyboard().Idle());
    }

    // Sets count from 1, so set 2 starts at held[6]; pass 1 or 2, since the index is not checked.
    // Held flags come six to a set, but the codes table has seven entries a set.
    std::array<uint8_t, 6> Held(int keySet) const {
        std::array<uint8_t, 6> flags{};
        for (int i = 0; i < 6; ++i) flags[i] = show.keyboard.keyTable.held[(keySet - 1) * 6 + i];
        return flags;
    }

    // Show is built on this machine, so pc has to be declared, and thereby constructed, before
    // show.
    Pc pc{TestOptions()};
    Show show{pc};
};

TEST_F(KeyboardTest, SetDefaultKeysWritesFactoryCodesAndSwappedButtonsAsFirstLiveCodes) {
    SetDefaultKeys(show);
    const std::array<uint8_t, 14> factory = {0x13, 0x2F, 0x22, 0x20, 0x2A, 0x2C, 0xBC,
                                             0x48, 0x50, 0x4D, 0x4B, 0x36, 0x35, 0xBB};
    // Differs from the factory table at indexes 4 to 6: the two buttons are exchanged and the
    // seventh code is 0xB6 instead of 0xBC.
    const std::array<uint8_t, 14> firstLive = {0x13, 0x2F, 0x22, 0x20, 0x2C, 0x2A, 0xB6,
                                               0x48, 0x50, 0x4D, 0x4B, 0x36, 0x35, 0xBB};
    EXPECT_EQ(show.keyboard.keyTable.defaults, factory);
    EXPECT_EQ(show.keyboard.keyTable.codes, firstLive);

    show.keyboard.keyTable.held[4] = 1;
    ResetKeysToDefaults(show);
    EXPECT_EQ(show.keyboard.keyTable.codes, factory);
    EXPECT_EQ(show.keyboard.keyTable.held[4], 1) << "held flags are not touched";
}

struct KeySetCase {
    const char* name;
    std::vector<uint8_t> bytes;
    std::array<uint8_t, 6> set1;
    std::array<uint8_t, 6> set2;
};

class UpdateKeySetCases : public KeyboardTest, public ::testing::WithParamInterface<KeySetCase> {};

TEST_P(UpdateKeySetCases, GivenFactoryCodesWhenBytesArriveThenHeldFlagsFollowTheKeys) {
    SetDefaultKeys(show);
    ResetKeysToDefaults(show);
    for (uint8_t b : GetParam().bytes) {
        UpdateKeySet(show, 1, b);
        UpdateKeySet(show, 2, b);
    }
    EXPECT_EQ(Held(1), GetParam().set1);
    EXPECT_EQ(Held(2), GetParam().set2);
}

// A break code is the make code plus 0x80, so 0x13 sets a flag and 0x93 clears it. In the cursor
// block case 0x48, 0x50, 0x4D and 0x4B set flags 0 to 3 of set 2 and 0xD0 then clears flag 1,
// which leaves 1, 0, 1, 1. An empty brace list expects six zeros.
INSTANTIATE_TEST_SUITE_P(
    KeyTable, UpdateKeySetCases,
    ::testing::Values(
        KeySetCase{"TypematicRepeatsKeepTheFlag", {0x13, 0x13, 0x13}, {1, 0, 0, 0, 0, 0}, {}},
        KeySetCase{"BreakCodeClearsTheFlag", {0x13, 0x13, 0x93}, {}, {}},
        KeySetCase{"EveryWatchedKeyOfSetOne",
                   {0x13, 0x2F, 0x22, 0x20, 0x2A, 0x2C},
                   {1, 1, 1, 1, 1, 1},
                   {}},
        KeySetCase{"CursorBlockArrowsWithPrefixDriveSetTwo",
                   {0xE0, 0x48, 0xE0, 0x50, 0xE0, 0x4D, 0xE0, 0x4B, 0xE0, 0xD0},
                   {},
                   {1, 0, 1, 1, 0, 0}},
        KeySetCase{"PrefixedReleasesClearLikeKeypadReleases",
                   {0x48, 0x50, 0x4D, 0x4B, 0xE0, 0xC8, 0xE0, 0xD0, 0xE0, 0xCD, 0xE0, 0xCB},
                   {},
                   {}},
        KeySetCase{"ButtonsOfSetTwo", {0x36, 0x35, 0xB6}, {}, {0, 0, 0, 0, 0, 1}},
        KeySetCase{"SlotSevenCodesAndTheirMakeHalvesChangeNothing",
                   {0xBC, 0x3C, 0xBB, 0x3B, 0xB6},
                   {},
                   {}},
        KeySetCase{"UnwatchedKeysChangeNothing", {0x1E, 0x9E, 0x01, 0x81, 0xE0, 0x00}, {}, {}},
        KeySetCase{"ReleaseWithoutPressLeavesFlagClear", {0xAF}, {}, {}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(KeyboardTest, OneScanCodeInBothKeySetsDrivesBothFlags) {
    SetDefaultKeys(show);
    ResetKeysToDefaults(show);
    show.keyboard.keyTable.codes[7 + 2] = 0x13;  // key set 2, slot 3 (right) is R as well
    UpdateKeySet(show, 1, 0x13);
    UpdateKeySet(show, 2, 0x13);
    EXPECT_EQ(Held(1)[0], 1);
    EXPECT_EQ(Held(2)[2], 1);
    UpdateKeySet(show, 1, 0x93);
    UpdateKeySet(show, 2, 0x93);
    EXPECT_EQ(Held(1)[0], 0);
    EXPECT_EQ(Held(2)[2], 0);
}

TEST_F(KeyboardTest, UpdateKeySetIgnoresAKeySetThatDoesNotExist) {
    SetDefaultKeys(show);
    ResetKeysToDefaults(show);
    // 0x13 and 0x48 are watched codes of sets 1 and 2, so a set number clamped into range would
    // raise a flag here.
    UpdateKeySet(show, 0, 0x13);
    UpdateKeySet(show, 3, 0x48);
    EXPECT_EQ(Held(1), (std::array<uint8_t, 6>{}));
    EXPECT_EQ(Held(2), (std::array<uint8_t, 6>{}));
}

TEST_F(KeyboardTest, GivenTheHandlerInstalledWhenEscIsPressedThenQuitFlagIsSetAndStays) {
    InstallLikeTheShow();
    Type({0x1E, 0x9E});
    EXPECT_EQ(show.shell.quitFlag, 0);
    Type({0x01});
    EXPECT_EQ(show.shell.quitFlag, 1);
    Type({0x81, 0x01, 0x81});
    EXPECT_EQ(show.shell.quitFlag, 1) << "the release and a second press change nothing";
}

TEST_F(KeyboardTest, HandlerChainsToTheBiosAndAcknowledgesEveryByte) {
    InstallLikeTheShow();
    EXPECT_EQ(pc.Vector(9), (FarPtr{code::kKeyboardHandler, show.codeSegment.Segment()}));
    const uint64_t eoisBefore = pc.Pic().EoiCount();
    Type({0x1E, 0x9E, 0x2A, 0xAA});  // a, then left shift: the shift makes no keystroke
    EXPECT_EQ(pc.Bios().KeyCount(), 1u);
    // A BIOS keystroke is the scan code in the high byte and the ASCII code in the low one: 0x1E
    // and 0x61, the letter a.
    EXPECT_EQ(pc.Bios().ReadKey(), 0x1E61);
    // The chained BIOS handler ends the interrupt and so does the handler itself afterwards.
    EXPECT_EQ(pc.Pic().EoiCount() - eoisBefore, 8u);
    EXPECT_EQ(pc.In8(0x61) & 0x80, 0) << "the acknowledge pulse ends with bit 7 as it was";
}

// The latch reads 1 after a press and 2 after a release, and a release toggles the flag unless the
// latch is already 2. So 0x19, 0x99, 0x99 toggles once, and a lone 0x99 counts because the latch
// does not start at 2.
struct PauseCase {
    const char* name;
    std::vector<uint8_t> bytes;
    uint8_t pauseFlag;
    uint8_t pauseLatch;
};

class PauseCases : public KeyboardTest, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(PauseCases, GivenPEventsThenPauseFlagTogglesOncePerCountedRelease) {
    InstallLikeTheShow();
    for (uint8_t b : GetParam().bytes) Type({b});
    EXPECT_EQ(show.keyboard.pauseFlag, GetParam().pauseFlag);
    EXPECT_EQ(show.keyboard.pauseLatch, GetParam().pauseLatch);
}

INSTANTIATE_TEST_SUITE_P(
    PauseLatch, PauseCases,
    ::testing::Values(PauseCase{"PressAndReleaseToggles", {0x19, 0x99}, 1, 2},
                      PauseCase{"LongHoldTogglesOnce", {0x19, 0x19, 0x19, 0x19, 0x99}, 1, 2},
                      PauseCase{"TwoPressesToggleBack", {0x19, 0x99, 0x19, 0x99}, 0, 2},
                      PauseCase{"PressAloneOnlyLatches", {0x19}, 0, 1},
                      PauseCase{"FirstReleaseAtLoadToggles", {0x99}, 1, 2},
                      PauseCase{"ReleaseAfterReleaseDoesNothing", {0x19, 0x99, 0x99, 0x99}, 1, 2}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(KeyboardTest, F1TogglesItsOwnSwitchAndLeavesTheFrameCounterAlone) {
    InstallLikeTheShow();
    show.shell.frameCounter = 3;
    Type({0x3B});
    EXPECT_EQ(show.keyboard.f1Switch, 1);
    EXPECT_EQ(show.shell.frameCounter, 3);
    Type({0xBB, 0x3B, 0xBB});
    EXPECT_EQ(show.keyboard.f1Switch, 0) << "only the make code toggles";
    EXPECT_EQ(show.shell.frameCounter, 3);
}

TEST_F(KeyboardTest, HeldFlagsFollowKeysThroughTheHandlerIncludingPrefixedArrows) {
    InstallLikeTheShow();
    Type({0xE0, 0x48, 0x2C, 0x2C, 0x2C});
    EXPECT_EQ(Held(1), (std::array<uint8_t, 6>{0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(Held(2), (std::array<uint8_t, 6>{1, 0, 0, 0, 0, 0}));
    Type({0xE0, 0xC8, 0xAC});
    EXPECT_EQ(Held(1), (std::array<uint8_t, 6>{}));
    EXPECT_EQ(Held(2), (std::array<uint8_t, 6>{}));
}

TEST_F(KeyboardTest, BytesBeforeTheKeyCodesAreSetAreComparedWithZeroCodes) {
    SaveKeyboardVector(show);
    InstallKeyboardHandler(show);
    // The vector is live but the code table is still zero here, so R matches no entry. The same
    // byte sets the flag below once the codes are in place.
    Type({0x13});
    EXPECT_EQ(Held(1), (std::array<uint8_t, 6>{})) << "R is not watched yet";
    SetDefaultKeys(show);
    ResetKeysToDefaults(show);
    Type({0x13});
    EXPECT_EQ(Held(1)[0], 1);
}

TEST_F(KeyboardTest, RestoringTheVectorStopsTheHandlerButKeepsItsState) {
    const FarPtr bios = pc.Vector(9);
    InstallLikeTheShow();
    Type({0x13, 0x19, 0x99});
    RestoreKeyboardVector(show);
    EXPECT_EQ(pc.Vector(9), bios);
    // With the handler still in place these bytes would clear R's flag, set the quit flag and
    // toggle pause back to 0.
    Type({0x93, 0x01, 0x19, 0x99});
    EXPECT_EQ(Held(1)[0], 1);
    EXPECT_EQ(show.keyboard.pauseFlag, 1);
    EXPECT_EQ(show.shell.quitFlag, 0);
    EXPECT_EQ(pc.Bios().KeyCount(), 4u) << "r, p, Esc, p reached the BIOS either way";
}

TEST_F(KeyboardTest, ScanRecorderKeepsTheLastByteAndLeavesTheKeyStateAlone) {
    SaveKeyboardVector(show);
    show.keyboard.lastScanCode = 0x55;
    InstallScanRecorder(show);
    EXPECT_EQ(show.keyboard.lastScanCode, 0);
    EXPECT_EQ(pc.Vector(9), (FarPtr{code::kScanRecorder, show.codeSegment.Segment()}));
    SetDefaultKeys(show);
    ResetKeysToDefaults(show);
    const uint64_t eoisBefore = pc.Pic().EoiCount();
    Type({0x13, 0x01});
    EXPECT_EQ(show.keyboard.lastScanCode, 0x01);
    EXPECT_EQ(show.shell.quitFlag, 0);
    EXPECT_EQ(Held(1)[0], 0);
    EXPECT_EQ(pc.Bios().KeyCount(), 2u);
    EXPECT_EQ(pc.Pic().EoiCount() - eoisBefore, 2u)
        << "only the chained handler ends the interrupt";
    Type({0x93});
    EXPECT_EQ(show.keyboard.lastScanCode, 0x93);
}

TEST_F(KeyboardTest, FlushKeyboardEmptiesTheBiosBufferAndReturnsAtOnceWhenEmpty) {
    InstallLikeTheShow();
    // The a, the b and the prefixed up arrow make one keystroke apiece; their releases add none,
    // hence three.
    Type({0x1E, 0x9E, 0x30, 0xB0, 0xE0, 0x48, 0xE0, 0xC8});
    ASSERT_EQ(pc.Bios().KeyCount(), 3u);
    FlushKeyboard(show);
    EXPECT_EQ(pc.Bios().KeyCount(), 0u);
    // Time is simulated, so the cost of the second flush can be compared exactly; waiting for a
    // key would add to it.
    const Cycles before = pc.Now();
    FlushKeyboard(show);
    EXPECT_EQ(pc.Now() - before, cost::kSoftInt) << "one status call and no wait for a key";
}

}  // namespace
}  // namespace ts
