// Tests of the palette: the processor check, the DAC upload at the retrace, the fade step and
// the fades in and out.
#include <gtest/gtest.h>

#include <vector>

#include "display_fixture.h"

namespace ts {
namespace {

using testing_support::DisplayTest;

// Watches one DAC component at every vertical retrace, keeping each new value once.
class DacWatch : public RetraceObserver {
  public:
    // Registers with the VGA, then notes the value already in the DAC, so `seen` starts with the
    // state before the first retrace. The `Pc` must outlive the watch, because the destructor
    // unregisters through it.
    DacWatch(Pc& pc, int component) : pc_(pc), component_(component) {
        pc_.Vga().AddRetraceObserver(this);
        Note();
    }
    ~DacWatch() override { pc_.Vga().RemoveRetraceObserver(this); }
    void OnRetrace(Cycles) override { Note(); }
    // A run of equal values is kept as one, but a value that comes back after another is kept
    // again. The fade tests also call this by hand afterwards, because the last upload need not be
    // followed by another retrace.
    void Note() {
        const uint8_t v = pc_.Vga().Dac()[size_t(component_)];
        if (seen.empty() || seen.back() != v) seen.push_back(v);
    }
    std::vector<uint8_t> seen;

  private:
    Pc& pc_;
    // Index into the DAC's flat bytes, three to a colour: 3 is the red of colour 1.
    int component_;
};

// GoogleTest builds a new fixture for each test, so palette edits and fade levels do not carry
// over.
class PaletteTest : public DisplayTest {
  protected:
    void SetUp() override {
        // Colour 1 white, colour 2 (62, 10, 0), the rest of the palette as built in.
        const uint8_t head[] = {0, 0, 0, 63, 63, 63, 62, 10, 0};
        for (uint32_t i = 0; i < sizeof head; ++i) Master(i) = head[i];
        // Sets `fastDacUpload` from the processor of this machine; one test below overrides it to
        // run both upload paths.
        DetectFastUpload(show);
    }
    // Returns a reference, so an assignment changes the palette in the data segment itself;
    // `Working` returns a copy and can just be read.
    uint8_t& Master(uint32_t i) { return show.dataSegment.Bytes()[data::kMasterPalette + i]; }
    uint8_t Working(uint32_t i) { return show.dataSegment.Bytes()[data::kWorkingPalette + i]; }
    std::vector<uint8_t> MasterPalette() {
        auto b = show.dataSegment.Bytes().subspan(data::kMasterPalette, 768);
        return {b.begin(), b.end()};
    }
    std::vector<uint8_t> Dac() { return {pc.Vga().Dac().begin(), pc.Vga().Dac().end()}; }
    // Puts one keystroke in the BIOS keyboard buffer through the BIOS's own handler.
    void KeyWaiting() {
        // The key reaches the BIOS buffer through an interrupt, so 10 ms of virtual time must pass
        // before it counts. A failed assertion here leaves this helper but not the calling test.
        pc.Keyboard().QueueScanCode(pc.Now(), 0x1E);
        pc.Spend(pc.CyclesFor(0.01));
        ASSERT_EQ(pc.Bios().KeyCount(), 1u);
    }
    double FramesSince(Cycles start) const {
        // The conversion to double comes first, so fractions of a frame survive for limits such as
        // 1.1.
        return double(pc.Now() - start) * kRetraceHz / pc.CpuHz();
    }
};

TEST(DetectFastUpload, TellsThe8086FromThe286AndLater) {
    for (const auto& [cpu, flag] : {std::pair{CpuKind::i8086, 0}, std::pair{CpuKind::i286, 1}}) {
        Pc::Options options = testing_support::TestOptions();
        options.cpu = cpu;
        Pc pc(options);
        Show show(pc);
        DetectFastUpload(show);
        EXPECT_EQ(show.display.fastDacUpload, flag);
    }
}

TEST_F(PaletteTest, UploadDacWritesNPlusOneEntriesFromFirst) {
    std::vector<uint8_t> before = Dac();
    // The third argument is the number of entries less one. The source pointer is used as given,
    // not advanced by the first entry: byte 6 is colour 2 in the master palette, yet it lands in
    // DAC entry 1, bytes 3 to 5.
    UploadDac(show, 1, 0, show.dataSegment.Far(data::kMasterPalette + 6));  // colour 2
    std::vector<uint8_t> expected = before;
    expected[3] = 62, expected[4] = 10, expected[5] = 0;
    EXPECT_EQ(Dac(), expected) << "n = 0: one entry, three bytes";

    UploadDac(show, 0, 255, show.dataSegment.Far(data::kMasterPalette));
    std::vector<uint8_t> masked = MasterPalette();
    // A VGA DAC component has six bits, so the palette bytes are cut to six before they are
    // compared.
    for (auto& b : masked) b &= 0x3F;
    EXPECT_EQ(Dac(), masked) << "n = 255: all 256 entries";
}

TEST_F(PaletteTest, UploadDacStartsAtTheBeginningOfTheNextRetrace) {
    for (bool startInRetrace : {false, true}) {
        // Just after a retrace has begun, or in the middle of a frame.
        const Cycles into = startInRetrace ? 1 : pc.CpuHz() / kRetraceHz / 2;
        // Goes to the next retrace start and then `into` cycles further: one cycle is still inside
        // the retrace, half a frame is well past it.
        pc.Spend(pc.Vga().NextRetraceStart(pc.Now()) - pc.Now() + into);
        ASSERT_EQ(pc.Vga().InRetrace(pc.Now()), startInRetrace);
        const Cycles start = pc.Now();
        const Cycles next = pc.Vga().NextRetraceStart(start);
        UploadDac(show, 0, 255, show.dataSegment.Far(data::kMasterPalette));
        EXPECT_GE(pc.Now(), next) << "a retrace under way is let pass";
        // The limit allows a port write and a loop turn for each of the 768 bytes, plus 200 cycles
        // for the rest.
        EXPECT_LT(pc.Now(), next + 768 * (cost::kPortIo + cost::kLoopTurn) + 200);
    }
}

TEST_F(PaletteTest, UploadDacHoldsInterruptsOffAndRestoresTheCallersState) {
    const uint64_t ticks = pc.Bios().TimerTicks();
    // `UploadDac` has to put back the interrupt state it found, so it is tried with interrupts off
    // and then on. Turning them on unconditionally at its end would fail the first check.
    pc.Cli();
    for (int i = 0; i < 3; ++i) UploadDac(show, 0, 255, show.dataSegment.Far(0));
    EXPECT_FALSE(pc.InterruptsEnabled());
    EXPECT_EQ(pc.Bios().TimerTicks(), ticks) << "the timer tick waited through the uploads";
    pc.Sti();
    UploadDac(show, 0, 255, show.dataSegment.Far(0));
    EXPECT_TRUE(pc.InterruptsEnabled());
    EXPECT_GT(pc.Bios().TimerTicks(), ticks);
}

TEST_F(PaletteTest, BothUploadPathsWriteTheSameBytesAndTheBlockOutputIsFaster) {
    std::vector<uint8_t> dacs[2];
    Cycles spent[2] = {};
    for (int fast : {0, 1}) {
        show.display.fastDacUpload = uint8_t(fast);
        UploadDac(show, 0, 255, show.dataSegment.Far(data::kMasterPalette));
        // Measured from the retrace start, so that the wait for it does not count.
        const Cycles start = pc.Vga().NextRetraceStart(pc.Now());
        // Stops one cycle short of the retrace, so both passes wait equally little. Going past its
        // start would add nearly a whole frame to the measurement.
        pc.Spend(start - pc.Now() - 1);
        const Cycles at = pc.Now();
        UploadDac(show, 0, 255, show.dataSegment.Far(data::kWorkingPalette));
        spent[fast] = pc.Now() - at;
        dacs[fast] = Dac();
    }
    EXPECT_EQ(dacs[0], dacs[1]);
    EXPECT_GT(spent[0], spent[1]);
}

struct FadeStepCase {
    const char* name;
    // Signed bytes, so that a level can pass below zero: 127 + 2 wraps to -127.
    int8_t level, delta;
    int8_t levelAfter;
    uint8_t white, colour2Red, colour2Green;  // components 63, 62 and 10 after the step
};

class StepFadeCases : public PaletteTest, public ::testing::WithParamInterface<FadeStepCase> {};

TEST_P(StepFadeCases, GivenALevelAndDeltaThenEveryComponentDropsByTheNewLevel) {
    const FadeStepCase& c = GetParam();
    const std::vector<uint8_t> master = MasterPalette();
    show.display.fadeLevel = c.level;
    show.display.fadeDelta = c.delta;
    StepFade(show);
    EXPECT_EQ(show.display.fadeLevel, c.levelAfter);
    EXPECT_EQ(pc.Vga().Dac()[3], c.white);
    EXPECT_EQ(pc.Vga().Dac()[6], c.colour2Red);
    EXPECT_EQ(pc.Vga().Dac()[7], c.colour2Green);
    // The faded colours are left in the working palette as well as sent to the DAC.
    EXPECT_EQ(Working(3), c.white);
    // Every step subtracts from the untouched master, so rounding at zero is not carried from step
    // to step.
    EXPECT_EQ(MasterPalette(), master) << "the master palette never changes";
}

// The delta is added first, a negative level becomes 0, and the level is then taken from each
// component, stopping at 0. From 10 with delta -2 the level is 8, so 63, 62 and 10 become 55, 54
// and 2. The case names become test names, so they hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Levels, StepFadeCases,
    ::testing::Values(FadeStepCase{"BelowZeroIsResetToTheMasterPalette", 0, -2, 0, 63, 62, 10},
                      FadeStepCase{"Level62LeavesOneOf63", 60, 2, 62, 1, 0, 0},
                      FadeStepCase{"Level8", 10, -2, 8, 55, 54, 2},
                      FadeStepCase{"Level127PlusTwoWrapsAndShowsFullColour", 127, 2, 0, 63, 62, 10},
                      FadeStepCase{"Level66IsBlack", 64, 2, 66, 0, 0, 0}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(PaletteTest, StepFadeAtLevelZeroLoadsTheMasterPaletteUnchanged) {
    show.display.fadeLevel = 0;
    show.display.fadeDelta = -2;
    StepFade(show);
    std::vector<uint8_t> masked = MasterPalette();
    for (auto& b : masked) b &= 0x3F;
    EXPECT_EQ(Dac(), masked);
}

TEST_F(PaletteTest, FadeOutStepsThroughEveryEvenLevelToBlack) {
    // Puts white at 63 before the watch starts; the step at level 0 writes 63 again and adds
    // nothing to `seen`.
    UploadPaletteBios(show);
    DacWatch white(pc, 3);
    FadeOut(show);
    white.Note();
    std::vector<uint8_t> expected;
    for (int v = 63; v >= 1; v -= 2) expected.push_back(uint8_t(v));  // levels 0, 2, ... 62
    expected.push_back(0);                                            // levels 64 and 66
    EXPECT_EQ(white.seen, expected);
    EXPECT_EQ(show.display.fadeLevel, 66);
    EXPECT_EQ(show.display.fadeDelta, 2);
    EXPECT_EQ(Dac(), std::vector<uint8_t>(768, 0));

    show.display.fadeDelta = 2;
    // Level 68 exceeds the largest component, 63, so the subtraction must stop at 0 and not wrap
    // to a bright colour.
    StepFade(show);
    EXPECT_EQ(Dac(), std::vector<uint8_t>(768, 0)) << "a further step stays black";
}

TEST_F(PaletteTest, FadeInStepsFromLevel62ToTheMasterPalette) {
    // The working palette is black just until the first `StepFade` writes to it, so this must come
    // before the fade.
    UploadDac(show, 0, 255, show.dataSegment.Far(data::kWorkingPalette));  // all zero: black
    DacWatch white(pc, 3);
    const Cycles start = pc.Now();
    FadeIn(show);
    white.Note();
    // Black before, then 1, 3, ... 61 for the levels 62 to 2, then 63 at level 0.
    std::vector<uint8_t> want = {0};
    for (int v = 1; v <= 63; v += 2) want.push_back(uint8_t(v));
    EXPECT_EQ(white.seen, want);
    EXPECT_EQ(show.display.fadeLevel, 0);
    std::vector<uint8_t> masked = MasterPalette();
    for (auto& b : masked) b &= 0x3F;
    EXPECT_EQ(Dac(), masked);
    // The pause outlasts one refresh and the next upload then waits for a retrace, so a step takes
    // at least two frames: 31 x 2 = 62.
    EXPECT_GT(FramesSince(start), 31 * 2) << "31 pauses of more than a refresh each";
}

TEST_F(PaletteTest, AKeyWaitingBeforeFadeOutGivesOneBlackUploadAndStaysInTheBuffer) {
    UploadPaletteBios(show);
    KeyWaiting();
    // Created after the key has arrived, so `seen` covers the fade alone: full white, then black,
    // with no level between.
    DacWatch white(pc, 3);
    const Cycles start = pc.Now();
    FadeOut(show);
    white.Note();
    EXPECT_EQ(white.seen, (std::vector<uint8_t>{63, 0}));
    EXPECT_EQ(Dac(), std::vector<uint8_t>(768, 0));
    // Waiting for the retrace takes up to one frame; the extra tenth leaves room for the upload
    // itself.
    EXPECT_LT(FramesSince(start), 1.1) << "one upload, no pause";
    EXPECT_EQ(pc.Bios().KeyCount(), 1u);
}

TEST_F(PaletteTest, AKeyWaitingBeforeFadeInGivesOneUploadOfTheMasterPalette) {
    KeyWaiting();
    const Cycles start = pc.Now();
    FadeIn(show);
    std::vector<uint8_t> masked = MasterPalette();
    for (auto& b : masked) b &= 0x3F;
    EXPECT_EQ(Dac(), masked);
    EXPECT_EQ(show.display.fadeLevel, 0);
    EXPECT_LT(FramesSince(start), 1.1);
    // The fade looks at the key without taking it, so it is still there for whoever reads the
    // keyboard next.
    EXPECT_EQ(pc.Bios().KeyCount(), 1u);
}

TEST_F(PaletteTest, UploadPaletteBiosLoadsTheMasterPaletteWithoutWaiting) {
    const Cycles start = pc.Now();
    UploadPaletteBios(show);
    std::vector<uint8_t> masked = MasterPalette();
    for (auto& b : masked) b &= 0x3F;
    EXPECT_EQ(Dac(), masked);
    // Half a frame is the limit, whereas an upload that waits for the retrace can take a whole
    // one.
    EXPECT_LT(pc.Now() - start, pc.CpuHz() / kRetraceHz / 2);
}

}  // namespace
}  // namespace ts
