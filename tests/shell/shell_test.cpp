// The shell: memory image, startup and shutdown order, the main loop, file access, random numbers.
#include "shell/shell.h"

#include <gtest/gtest.h>

#include "display/display.h"
#include "input/keyboard.h"
#include "shell/probe.h"
#include "tests/support/machine.h"
#include "tests/support/scratch_dir.h"

namespace ts {
namespace {

Pc::Options Machine() {
    return testing_support::TestMachine();
}

// The loop checks neighbours in pairs, so the order of this array is the order in memory. A
// segment starts at the first 16-byte paragraph at or after the end of the one before: an end at
// byte 291 gives (291 + 15) / 16 = 19, which is byte 304.
TEST(MemoryImage, SegmentsFollowEachOtherOnParagraphsAndTheBackBufferFollowsTheImage) {
    const SegmentLayout order[] = {kCodeLayout,      kDataLayout, kStackLayout, kPictureLayout,
                                   kAnimationLayout, kBankLayout, kSongLayout,  kBackBufferLayout};
    for (size_t i = 1; i < std::size(order); ++i) {
        const uint32_t end = order[i - 1].paragraph * 16u + order[i - 1].size;
        EXPECT_EQ(order[i].paragraph, (end + 15) / 16) << order[i].name;
    }
    // The image ends with the song's stored bytes, and the back buffer starts at the next
    // paragraph boundary after them.
    EXPECT_EQ(kSongLayout.paragraph * 16u + kSongStoredSize, kImageSize);
    EXPECT_EQ(kBackBufferLayout.paragraph * 16u, (kImageSize + 15) / 16 * 16);
    EXPECT_EQ(kBackBufferLayout.size, 0x0FA1u * 16);  // the header's minimum allocation
    EXPECT_EQ(kFrameOffsets[3] + 7161u, 28'715u);
}

// An access past a segment's size must be dropped, not carried into the neighbour: a write there
// has no effect and a read gives 0. Of a word that straddles the end, the low byte 0xCC lands on
// the last byte and the high byte 0xBB is lost.
TEST(MemoryImage, SegmentAccessStaysInsideTheSegment) {
    Pc pc(Machine());
    Show show(pc);
    // The bank segment comes next in memory, so a write that ran over the end of the animation
    // segment could show up in its first byte.
    const uint8_t firstOfBank = show.bankSegment.Get(0);
    show.animationSegment.Set(kAnimationLayout.size, 0xAA);  // one past the end
    show.animationSegment.SetWord(kAnimationLayout.size - 1, 0xBBCC);
    EXPECT_EQ(show.bankSegment.Get(0), firstOfBank);
    EXPECT_EQ(show.animationSegment.Get(kAnimationLayout.size - 1), 0xCC);
    EXPECT_EQ(show.animationSegment.Get(kAnimationLayout.size), 0);
}

TEST(MemoryImage, HoldsTheBuiltInDataAtLoad) {
    Pc pc(Machine());
    Show show(pc);
    // Reads a zero-terminated string out of the data segment, as the program stores its file
    // names.
    const auto name = [&](uint16_t offset) {
        std::string s;
        for (uint8_t c; (c = show.dataSegment.Get(offset)) != 0; ++offset) s.push_back(char(c));
        return s;
    };
    EXPECT_EQ(name(data::kBankFileName), "standard.bnk");
    EXPECT_EQ(name(data::kSongFileName), "test.rol");
    // A palette entry is three bytes, so offset 3 is the first component of colour 1; 63 is the
    // most a 6-bit DAC component holds.
    EXPECT_EQ(show.dataSegment.Get(data::kMasterPalette + 3), 63);  // colour 1 is white
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&show.songSegment.Bytes()[4]), 13),
              "\\roll\\default");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&show.bankSegment.Bytes()[2]), 6),
              "ADLIB-");
}

// ---- Startup, main loop, shutdown ------------------------------------------------------

void PressAndRelease(Pc& pc, uint8_t make) {
    pc.Keyboard().QueueScanCode(pc.Now(), make);
    pc.Keyboard().QueueScanCode(pc.Now() + pc.CyclesFor(0.1), uint8_t(make | 0x80));
    pc.Spend(pc.CyclesFor(0.2));
}

// What each stage brings up, seen from outside: the keyboard vector, the timer hook, the mode.
TEST(Startup, EachStageBringsUpItsPieceInTheEntryRoutinesOrder) {
    Pc pc(Machine());
    Show show(pc);
    const FarPtr keyboardHandler = show.codeSegment.Far(code::kKeyboardHandler);
    struct After {
        StartupStage stage;
        bool keyboard;
        bool timer;
        uint8_t mode;
    };
    // The rows must stay in startup order, because the stages run one after another on the same
    // machine and each row states what holds after all the stages so far. The keyboard handler
    // comes up second and the timer hook close to the end, once the bank, song and FM are ready.
    const After table[] = {
        {StartupStage::kVoiceDriver, false, false, kModeText},
        {StartupStage::kKeyboardHandler, true, false, kModeText},
        {StartupStage::kKeyDefaults, true, false, kModeText},
        {StartupStage::kScreen, true, false, kModeGraphics},
        {StartupStage::kRandomSeed, true, false, kModeGraphics},
        {StartupStage::kBank, true, false, kModeGraphics},
        {StartupStage::kSongVoices, true, false, kModeGraphics},
        {StartupStage::kSong, true, false, kModeGraphics},
        {StartupStage::kFm, true, false, kModeGraphics},
        {StartupStage::kTimerHook, true, true, kModeGraphics},
        {StartupStage::kFullPalette, true, true, kModeGraphics},
    };
    for (const After& a : table) {
        RunStartupStage(show, a.stage);
        const int n = int(a.stage);
        EXPECT_EQ(pc.Vector(0x09) == keyboardHandler, a.keyboard) << n;
        EXPECT_EQ(TimerHookInstalled(show), a.timer) << n;
        EXPECT_EQ(pc.Vga().Mode(), a.mode) << n;
    }
    // Startup leaves the counter at 1, so the first frame the main loop draws is frame 1.
    EXPECT_EQ(show.shell.frameCounter, 1);
    EXPECT_EQ(show.display.fadeLevel, 0);
    RestoreTimerVector(show);
    EXPECT_FALSE(TimerHookInstalled(show));
}

// The show's own handler is already in place after the second stage, so Esc sets the quit flag,
// and the next stage clears it again. An Esc pressed that early therefore does not end the show.
TEST(Startup, EscDuringKeyboardSetUpIsForgottenWhenQuitFlagIsCleared) {
    Pc pc(Machine());
    Show show(pc);
    RunStartupStages(show, StartupStage::kVoiceDriver, StartupStage::kKeyboardHandler);
    PressAndRelease(pc, 0x01);
    EXPECT_EQ(show.shell.quitFlag, 1);
    RunStartupStage(show, StartupStage::kKeyDefaults);
    EXPECT_EQ(show.shell.quitFlag, 0);
}

// The loop looks at the quit flag after a frame and not before it, so a flag already set still
// lets one frame through and the counter goes from 1 to 2.
TEST(MainLoop, EscBeforeTheLoopStillComposesExactlyOneFrame) {
    Pc pc(Machine());
    Show show(pc);
    RunStartupStages(show, StartupStage::kVoiceDriver, StartupStage::kFullPalette);
    PressAndRelease(pc, 0x01);
    ASSERT_EQ(show.shell.quitFlag, 1);
    MainLoop(show);
    EXPECT_EQ(show.shell.frameCounter, 2);  // frame 1 was drawn, and only it
    EXPECT_EQ(pc.Bios().KeyCount(), 0u);    // the flush after the frame took the Esc keystroke
}

TEST(MainLoop, DrawsTheFramesInOrderStartingWithFrameOne) {
    Pc pc(Machine());
    Show show(pc);
    RunStartupStages(show, StartupStage::kVoiceDriver, StartupStage::kFullPalette);
    std::vector<int> order;
    for (int i = 0; i < 6; ++i) {
        // The counter is read before the call, since ComposeFrame draws the frame it names and
        // then moves it on. After 4 it goes back to 1.
        order.push_back(show.shell.frameCounter);
        ComposeFrame(show);
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 1, 2}));
    EXPECT_EQ(show.music.musicRunning, 1);
}

TEST(MainLoop, TheFrameShownIsTheBackBufferAndTheBytesBeyondItAreNeverWritten) {
    Pc pc(Machine());
    Show show(pc);
    RunStartupStages(show, StartupStage::kVoiceDriver, StartupStage::kFullPalette);
    // The picture takes 64,000 bytes and the buffer holds 0x0FA1 * 16 = 64,016. The 16 spare bytes
    // are filled with a marker so that a stray write shows.
    for (uint32_t i = 64'000; i < 64'016; ++i) show.backBuffer.Set(i, 0x5A);
    // Four calls go once through the whole cycle of frames, so each of them is tested against the
    // marker bytes.
    for (int i = 0; i < 4; ++i) ComposeFrame(show);
    const auto back = show.backBuffer.Bytes();
    const auto video = pc.VideoMemory();
    EXPECT_TRUE(std::equal(back.begin(), back.begin() + 64'000, video.begin()));
    for (uint32_t i = 64'000; i < 64'016; ++i) EXPECT_EQ(back[i], 0x5A) << i;
}

// The pace is measured on the virtual clock, so the speed of the host does not matter. The bounds
// allow 40 frames to take between about 1.14 and 2 virtual seconds.
TEST(MainLoop, RunsAtTheModelledMachinesPace) {
    Pc pc(Machine());
    Show show(pc);
    RunStartupStages(show, StartupStage::kVoiceDriver, StartupStage::kFullPalette);
    const Cycles start = pc.Now();
    for (int i = 0; i < 40; ++i) ComposeFrame(show);
    const double framesPerSecond = 40 / (double(pc.Now() - start) / pc.CpuHz());
    EXPECT_GE(framesPerSecond, 20);
    EXPECT_LE(framesPerSecond, 35);
}

// What is left of the machine after a run. The exit code starts at 0xFF, so a run that never
// reached ProgramExit cannot pass for one that exited with 0.
struct ShowRun {
    uint8_t exitCode = 0xFF;
    double endSeconds = 0;
    std::array<uint8_t, 768> dac{};
    uint8_t mode = 0;
    size_t keysLeft = 0;
    std::vector<uint8_t> videoAtExit;
};

// The whole show from power-on, with keys pressed at the given virtual times.
ShowRun RunWithKeys(const std::vector<std::pair<double, uint8_t>>& keys) {
    Pc pc(Machine());
    Show show(pc);
    for (auto [at, make] : keys) {
        pc.Keyboard().QueueScanCode(pc.CyclesFor(at), make);
        pc.Keyboard().QueueScanCode(pc.CyclesFor(at + 0.1), uint8_t(make | 0x80));
    }
    // A limit for a run in which the keys fail to end the show; without it the test could go on
    // for ever.
    pc.SetPowerOffAt(pc.CyclesFor(60));
    ShowRun run;
    try {
        RunShow(show);
    } catch (const ProgramExit& e) {
        run.exitCode = e.code;
    }
    run.endSeconds = pc.Seconds();
    run.dac = pc.Vga().Dac();
    run.mode = pc.Vga().Mode();
    run.keysLeft = pc.Bios().KeyCount();
    return run;
}

TEST(Shutdown, EscFadesToBlackReturnsToTextModeAndExitsWithZero) {
    const ShowRun run = RunWithKeys({{1.0, 0x01}});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.mode, kModeText);
    EXPECT_EQ(run.keysLeft, 0u);
    // The whole fade: 32 steps with a pause and a retrace wait each.
    EXPECT_GT(run.endSeconds, 1.0 + 32 * (1.0 / 70));
}

// The second key comes 0.3 s after Esc, while the fade is still running, and must save at least
// 0.2 s against the full run. It must not be left in the BIOS buffer either, where it would reach
// whatever runs next.
TEST(Shutdown, AKeyDuringTheFadeEndsItAtOnceAndIsDiscarded) {
    const ShowRun full = RunWithKeys({{1.0, 0x01}});
    const ShowRun cut = RunWithKeys({{1.0, 0x01}, {1.3, 0x1E}});
    EXPECT_EQ(cut.exitCode, 0);
    EXPECT_LT(cut.endSeconds, full.endSeconds - 0.2);
    EXPECT_EQ(cut.keysLeft, 0u);
}

// The shutdown steps are called one by one here, so that the palette can be read between the end
// of the fade and the return to text mode.
TEST(Shutdown, TheFadeEndsWithAnAllBlackPaletteBeforeTextMode) {
    Pc pc(Machine());
    Show show(pc);
    RunStartupStages(show, StartupStage::kVoiceDriver, StartupStage::kFullPalette);
    PressAndRelease(pc, 0x01);
    MainLoop(show);
    RestoreKeyboardVector(show);
    RestoreTimerVector(show);
    FadeOut(show);
    for (uint8_t c : pc.Vga().Dac()) ASSERT_EQ(c, 0);
}

TEST(Shutdown, WaitsForVoiceOutputOrAKey) {
    // Voice output of 2 s started just before Esc keeps the program in text mode until it ends.
    Pc pc(Machine());
    Show show(pc);
    RunStartupStages(show, StartupStage::kVoiceDriver, StartupStage::kFullPalette);
    auto bank = show.bankSegment.Bytes();
    const uint32_t samples = 16'000;  // 2 s at 8 kHz
    // A sound-data block of a Creative Voice file: type 1, a 24-bit length, then time constant and
    // packing. The length counts those last two bytes as well, hence samples + 2 = 16,002, stored
    // as 0x82, 0x3E, 0. Time constant 131 means 1,000,000 / (256 - 131) = 8,000 samples a second.
    const uint8_t block[] = {1, uint8_t(samples + 2), uint8_t((samples + 2) >> 8), 0, 131, 0};
    std::copy(std::begin(block), std::end(block), bank.begin() + 0x1A);
    // A block of type 0 ends the voice data. It must come straight after the last sample, past the
    // six header bytes.
    bank[0x1A + 6 + samples] = 0;
    PlayVoiceImage(show);
    const double started = pc.Seconds();
    PressAndRelease(pc, 0x01);
    MainLoop(show);
    // Shutdown ends by throwing ProgramExit. The code is of no interest here, only the virtual
    // time at which it came and the voice status, which must be back to 0.
    try {
        Shutdown(show);
    } catch (const ProgramExit&) {
    }
    EXPECT_GE(pc.Seconds(), started + 2.0);
    EXPECT_EQ(pc.PeekWord(show.dataSegment.Far(data::kVoiceStatus)), 0);
}

// ---- Waits -----------------------------------------------------------------------------

// One poll of WaitKeyOrTimeout: int 16h AH=01h and a turn of its loop.
constexpr Cycles kPollCost = cost::kSoftInt + cost::kLoopTurn;

// With interrupts off nothing else charges the clock, so the time spent counts the polls.
TEST(WaitKeyOrTimeout, PollsCountTimes1280AndTimesOutWithNoKey) {
    struct Case {
        uint16_t count;
        uint64_t polls;
    };
    // A count of 0 stands for 65,536, as with a 16-bit counter that is decreased before it is
    // tested.
    const Case cases[] = {{1, 1280}, {3, 3 * 1280}, {0, 65'536ull * 1280}};
    for (const Case& c : cases) {
        Pc pc(Machine());
        Show show(pc);
        pc.Cli();
        const Cycles before = pc.Now();
        EXPECT_FALSE(WaitKeyOrTimeout(show, c.count)) << c.count;
        EXPECT_EQ(pc.Now() - before, c.polls * kPollCost) << c.count;
    }
}

// The poll only looks at the BIOS buffer, so the key is still there for whoever reads it next.
TEST(WaitKeyOrTimeout, AKeyAlreadyWaitingEndsTheWaitAtTheFirstPollAndStaysInTheBuffer) {
    Pc pc(Machine());
    Show show(pc);
    PressAndRelease(pc, 0x1E);  // "a", through the BIOS's own keyboard handler
    ASSERT_EQ(pc.Bios().KeyCount(), 1u);
    // Interrupts go off only after the key press, which needs them to reach the BIOS. From here on
    // the clock moves for the polls alone.
    pc.Cli();
    const Cycles before = pc.Now();
    EXPECT_TRUE(WaitKeyOrTimeout(show, 5));
    // The key is found by the first int 16h, before the loop turns, so the cost of a turn is not
    // charged.
    EXPECT_EQ(pc.Now() - before, cost::kSoftInt);
    EXPECT_EQ(pc.Bios().KeyCount(), 1u);
    // The BIOS returns the scan code in the high byte and the character in the low one: 0x1E for
    // the key, 0x61 for "a".
    EXPECT_EQ(pc.Bios().ReadKey(), 0x1E61);
}

// Interrupts stay on here, because the key reaches the buffer through the keyboard interrupt in
// the middle of the wait.
TEST(WaitKeyOrTimeout, AKeyPressedDuringTheWaitEndsItAtTheNextPoll) {
    Pc pc(Machine());
    Show show(pc);
    // Ten counts are 12,800 polls, about 64 ms at 33 MHz; the key comes after 20 ms.
    const Cycles pressed = pc.Now() + pc.CyclesFor(0.020);
    pc.Keyboard().QueueScanCode(pressed, 0x1E);
    EXPECT_TRUE(WaitKeyOrTimeout(show, 10));
    EXPECT_GT(pc.Now(), pressed);
    // At about 5 microseconds a poll, 1 ms leaves room for the interrupt handler and still lies
    // far below the 44 ms that the wait had left.
    EXPECT_LT(pc.Now(), pressed + pc.CyclesFor(0.001));
    EXPECT_EQ(pc.Bios().KeyCount(), 1u);
}

TEST(BusyDelay, Runs36863LoopTurnsPerCountAndACountOfZeroIs65536) {
    struct Case {
        uint16_t count;
        uint64_t turns;
    };
    const Case cases[] = {
        {1, 36'863}, {2, 2 * 36'863}, {0xFFFF, 65'535ull * 36'863}, {0, 65'536ull * 36'863}};
    for (const Case& c : cases) {
        Pc pc(Machine());
        Show show(pc);
        pc.Cli();
        const Cycles before = pc.Now();
        BusyDelay(show, c.count);
        EXPECT_EQ(pc.Now() - before, c.turns * cost::kLoopTurn) << c.count;
    }
}

// The delay is a count of loop turns and not of time, so half the clock rate doubles it.
// Interrupts stay on, and the BIOS tick count must keep up with the time that passes.
TEST(BusyDelay, LastsLongerOnASlowerProcessorAndLetsTheTimerTickMeanwhile) {
    const auto secondsAndTicks = [](uint32_t cpuHz) {
        Pc::Options o = Machine();
        o.cpuHz = cpuHz;
        Pc pc(o);
        Show show(pc);
        const uint64_t ticks = pc.Bios().TimerTicks();
        BusyDelay(show, 100);
        return std::pair{pc.Seconds(), pc.Bios().TimerTicks() - ticks};
    };
    const auto [fast, fastTicks] = secondsAndTicks(33'000'000);
    const auto [slow, slowTicks] = secondsAndTicks(16'500'000);
    // 100 counts of 36,863 turns at 8 cycles each are 29,490,400 cycles. The tolerance of one
    // microsecond is 33 cycles at this clock rate.
    EXPECT_NEAR(fast, 100 * 36'863 * 8 / 33e6, 1e-6);  // 0.89 s
    EXPECT_NEAR(slow, 2 * fast, 1e-6);
    // At 1,193,182 / 65,536 or about 18.2 ticks a second, 0.89 s holds some 16 ticks. One tick
    // either way is allowed, since the delay need not start on a tick.
    EXPECT_NEAR(double(fastTicks), fast * kPitHz / kPitDivisor, 1);
    EXPECT_NEAR(double(slowTicks), slow * kPitHz / kPitDivisor, 1);
}

// ---- Random numbers --------------------------------------------------------------------

TEST(Random, FollowsTheLinearCongruentialSequence) {
    Pc pc(Machine());
    Show show(pc);
    show.shell.randomSeed = 1;
    // A result is low + seed % (high - low + 1), taken from the seed after it has advanced. For 0
    // to 99 it is the seed's last two digits, 58598 giving 98; for 1 to 6, 58598 % 6 = 2 gives 3.
    const uint16_t values[] = {98, 83, 64, 45, 74};
    const uint16_t seeds[] = {58598, 6383, 41964, 24045, 17474};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Random(show, 0, 99), values[i]);
        EXPECT_EQ(show.shell.randomSeed, seeds[i]);
    }
    show.shell.randomSeed = 1;
    EXPECT_EQ(Random(show, 1, 6), 3);
    EXPECT_EQ(Random(show, 1, 6), 6);
    EXPECT_EQ(Random(show, 1, 6), 1);
}

// From seed 30899 the generator arrives at 0. The result is then low, and 1 is stored in place of
// the 0.
TEST(Random, AZeroDrawReturnsLowAndTheSeedContinuesFromOne) {
    Pc pc(Machine());
    Show show(pc);
    show.shell.randomSeed = 30899;
    EXPECT_EQ(Random(show, 5, 9), 5);
    EXPECT_EQ(show.shell.randomSeed, 1);
    show.shell.randomSeed = 1;
    // A range of a single value still uses up a draw, so the calls after it see the next number of
    // the sequence.
    EXPECT_EQ(Random(show, 7, 7), 7);
    EXPECT_EQ(show.shell.randomSeed, 58598);  // the generator still advanced
}

// The clock is hours, minutes, seconds, hundredths. 12:34:56.78 gives 78 * 34 + 1 = 2653; hours
// and seconds play no part. The added 1 keeps the seed from being 0 when the minutes or the
// hundredths are 0.
TEST(Random, SeedIsHundredthsTimesMinutesPlusOne) {
    struct Case {
        std::array<uint8_t, 4> clock;
        uint16_t seed;
    };
    const Case cases[] = {{{12, 34, 56, 78}, 2653},
                          {{12, 0, 56, 78}, 1},
                          {{12, 34, 56, 0}, 1},
                          {{23, 59, 59, 99}, 5842}};
    for (const auto& c : cases) {
        Pc pc(testing_support::TestMachine(c.clock));
        Show show(pc);
        SeedRandom(show);
        EXPECT_EQ(show.shell.randomSeed, c.seed);
    }
}

// ---- Files -----------------------------------------------------------------------------

class LoadWholeFileTest : public ::testing::Test {
  protected:
    void Write(const std::string& bytes) { dir.Write("standard.bnk", bytes); }
    // Loads "standard.bnk" into a 4-byte destination followed by a guard byte.
    std::string Load() {
        Pc::Options o = Machine();
        o.directory = dir.Path();
        Pc pc(o);
        Show show(pc);
        const FarPtr dest = show.stackSegment.Far(0x10);
        for (uint16_t i = 0; i < 5; ++i) pc.Poke({uint16_t(0x10 + i), dest.segment}, '.');
        LoadWholeFile(show, data::kBankFileName, dest, 4);
        EXPECT_EQ(pc.Dos().OpenFileCount(), 0u);
        std::string got;
        for (uint16_t i = 0; i < 5; ++i)
            got.push_back(char(pc.Peek({uint16_t(0x10 + i), dest.segment})));
        return got;
    }
    // Belongs to the fixture and not to Load, so a test can change the file and load again from
    // the same directory with a new machine.
    testing_support::ScratchDir dir{"load"};
};

TEST_F(LoadWholeFileTest, ReadsTheFileIntoTheDestination) {
    Write("ab");
    EXPECT_EQ(Load(), "ab...");
}

TEST_F(LoadWholeFileTest, CutsAFileLargerThanTheDestination) {
    Write("abcdefgh");
    EXPECT_EQ(Load(), "abcd.");
}

// The missing file has to be tried first, while the directory is still empty. Load lays the dots
// down afresh each time, so no case sees what an earlier one left.
TEST_F(LoadWholeFileTest, LeavesTheDestinationAsItWasForMissingEmptyOrReadOnlyFiles) {
    EXPECT_EQ(Load(), ".....");
    Write("");
    EXPECT_EQ(Load(), ".....");
    Write("abc");
    // With the owner's read permission alone the file is not loaded, although its bytes could be
    // read: the load needs more than read access.
    std::filesystem::permissions(dir / "standard.bnk", std::filesystem::perms::owner_read);
    EXPECT_EQ(Load(), ".....");
}

}  // namespace
}  // namespace ts
