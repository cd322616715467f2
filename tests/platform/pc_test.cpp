// The virtual PC: timer, interrupts, keyboard controller and BIOS keyboard, VGA ports, DOS.
#include "platform/pc.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <functional>
#include <stdexcept>

#include "tests/support/machine.h"
#include "tests/support/scratch_dir.h"

namespace ts {
namespace {

Pc::Options FixedMachine() {
    return testing_support::TestMachine({12, 34, 56, 78});
}

TEST(Timer, TicksAtTheBiosRateAndCallsTheUserTickVector) {
    Pc pc(FixedMachine());
    int userTicks = 0;
    const FarPtr handler{0x0100, 0x2000};
    pc.PlaceRoutine(handler, [&] { ++userTicks; });
    pc.SetVector(0x1C, handler);
    // 1,000 ticks of 65,536 PIT clocks take 54.925 s.
    pc.Spend(pc.CyclesFor(1000.0 * 65536 / 1193182) + 1);
    EXPECT_EQ(pc.Bios().TimerTicks(), 1000u);
    EXPECT_EQ(userTicks, 1000);
    EXPECT_EQ(pc.PeekWord({0x006C, 0x0040}), 1000);  // the BIOS tick count
    EXPECT_EQ(pc.Pic().EoiCount(), 1000u);
}

TEST(Timer, ATickRaisedWhileInterruptsAreOffWaitsForSti) {
    Pc pc(FixedMachine());
    pc.Cli();
    pc.Spend(pc.CyclesFor(0.2));  // about 3.6 ticks: the request latch holds one
    EXPECT_EQ(pc.Bios().TimerTicks(), 0u);
    pc.Sti();
    EXPECT_EQ(pc.Bios().TimerTicks(), 1u);
}

TEST(Timer, AHandlerRunsWithInterruptsOffAndNeverNests) {
    Pc pc(FixedMachine());
    int depth = 0, maxDepth = 0, calls = 0;
    const FarPtr handler{0x0100, 0x2000};
    pc.PlaceRoutine(handler, [&] {
        EXPECT_FALSE(pc.InterruptsEnabled());
        ++calls;
        maxDepth = std::max(maxDepth, ++depth);
        if (calls == 1) pc.Spend(pc.CyclesFor(0.07));  // the next tick comes meanwhile
        --depth;
    });
    pc.SetVector(0x1C, handler);
    pc.Spend(pc.CyclesFor(1.0));
    EXPECT_EQ(maxDepth, 1);
    EXPECT_GT(calls, 5);
}

// The virtual time of the PIT's first IRQ 0 after power-on.
Cycles FirstTimerTick(const Pc& pc) {
    return Cycles(uint64_t(kPitDivisor) * pc.CpuHz() / kPitHz);
}

TEST(Interrupts, AnInterruptAcceptedFirstRunsToItsEndBeforeAHigherOneRaisedDuringItsEntry) {
    // The keyboard's byte arrives 30 cycles before the timer's tick, within the 60 cycles of the
    // interrupt's entry: IF is already clear then, so the timer waits for the keyboard's IRET.
    Pc pc(FixedMachine());
    std::vector<std::string> log;
    const FarPtr keyboard{0x0200, 0x2000}, timer{0x0300, 0x2000};
    pc.PlaceRoutine(keyboard, [&] {
        log.push_back("keyboard enter");
        pc.In8(0x60);
        pc.Out8(0x20, 0x20);
        log.push_back("keyboard leave");
    });
    pc.PlaceRoutine(timer, [&] {
        log.push_back("timer");
        pc.Out8(0x20, 0x20);
    });
    pc.SetVector(0x09, keyboard);
    pc.SetVector(0x08, timer);
    ASSERT_LT(30u, cost::kHardInt);
    pc.Keyboard().QueueScanCode(FirstTimerTick(pc) - 30, 0x1E);
    pc.Spend(FirstTimerTick(pc) + pc.CyclesFor(0.01));
    EXPECT_EQ(log, (std::vector<std::string>{"keyboard enter", "keyboard leave", "timer"}));
    EXPECT_TRUE(pc.InterruptsEnabled());
}

TEST(Pic, AcknowledgesTheHighestRequestThatNoMaskAndNoLineInServiceHoldsBack) {
    struct Case {
        std::vector<int> inService;  // acknowledged earlier, in this order, with no EOI yet
        std::vector<int> requests;
        uint8_t mask;
        int acknowledged;
    };
    const Case cases[] = {
        {{}, {}, 0x00, -1},
        {{}, {1, 0}, 0x00, 0},  // IRQ 0 before IRQ 1, whatever the order raised
        {{}, {0, 1}, 0x01, 1},  // a masked line waits
        {{1}, {0}, 0x00, 0},    // a higher line interrupts a lower one in service
        {{0}, {1}, 0x00, -1},   // a lower one waits for the EOI
        {{1}, {1}, 0x00, -1},   // so does the same line
        {{}, {3, 5}, 0x08, 5},
    };
    for (const Case& c : cases) {
        Scheduler scheduler(kDefaultCpuHz, [] {});
        Pic pic(scheduler);
        pic.Out8(0x21, 0x00);
        for (int line : c.inService) {
            pic.Raise(line);
            ASSERT_EQ(pic.Acknowledge(), line);
        }
        for (int line : c.requests) pic.Raise(line);
        pic.Out8(0x21, c.mask);
        EXPECT_EQ(pic.In8(0x21), c.mask);
        EXPECT_EQ(pic.Acknowledge(), c.acknowledged)
            << "in service " << c.inService.size() << ", mask " << int(c.mask);
    }
}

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
    while (pc.BiosKeyStatus()) got.push_back(pc.BiosReadKey());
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

TEST(KeyboardController, DeliversTheNextByteOnlyAfterThePreviousWasRead) {
    Pc pc(FixedMachine());
    std::vector<uint8_t> seen;
    const FarPtr handler{0x0200, 0x2000};
    pc.PlaceRoutine(handler, [&] {
        seen.push_back(pc.In8(0x60));
        seen.push_back(pc.In8(0x60));  // a second read gives the same byte
        pc.Out8(0x20, 0x20);
    });
    pc.SetVector(0x09, handler);
    pc.Keyboard().QueueScanCode(0, 0x1E);
    pc.Keyboard().QueueScanCode(0, 0x9E);
    pc.Spend(pc.CyclesFor(0.1));
    EXPECT_EQ(seen, (std::vector<uint8_t>{0x1E, 0x1E, 0x9E, 0x9E}));
}

TEST(KeyboardController, HoldsTheInterruptUntilTheHandlerSendsEndOfInterrupt) {
    Pc pc(FixedMachine());
    int calls = 0;
    const FarPtr handler{0x0200, 0x2000};
    pc.PlaceRoutine(handler, [&] {
        ++calls;
        pc.In8(0x60);  // no EOI: the 8259 keeps IRQ 1 in service
    });
    pc.SetVector(0x09, handler);
    pc.Keyboard().QueueScanCode(0, 0x1E);
    pc.Keyboard().QueueScanCode(0, 0x9E);
    pc.Spend(pc.CyclesFor(0.1));
    EXPECT_EQ(calls, 1);
    pc.Out8(0x20, 0x20);
    pc.Spend(pc.CyclesFor(0.1));
    EXPECT_EQ(calls, 2);
}

TEST(Vga, RetraceBitFollowsASeventyHertzFrame) {
    Pc pc(FixedMachine());
    struct Counter : RetraceObserver {
        std::vector<Cycles> at;
        void OnRetrace(Cycles when) override { at.push_back(when); }
    } counter;
    pc.Vga().AddRetraceObserver(&counter);
    pc.Spend(pc.CpuHz());  // one second
    // Retrace 0 starts at time 0; 70 more follow within the second.
    EXPECT_EQ(counter.at.size(), 71u);
    const Cycles start = counter.at[10];
    EXPECT_TRUE(pc.Vga().InRetrace(start));
    EXPECT_TRUE(pc.Vga().InRetrace(start + pc.CyclesFor(60e-6)));
    EXPECT_FALSE(pc.Vga().InRetrace(start + pc.CyclesFor(70e-6)));
    EXPECT_FALSE(pc.Vga().InRetrace(start - 1));
    EXPECT_EQ(pc.Vga().NextRetraceStart(start), counter.at[11]);
}

TEST(Vga, DacPortsTakeThreeComponentsPerEntryAndAdvance) {
    Pc pc(FixedMachine());
    pc.Out8(0x3C8, 254);
    for (int v : {1, 2, 3, 4, 5, 0xFF, 7}) pc.Out8(0x3C9, uint8_t(v));
    EXPECT_EQ(pc.Vga().Dac()[254 * 3 + 0], 1);
    EXPECT_EQ(pc.Vga().Dac()[255 * 3 + 2], 0x3F);  // six bits kept
    EXPECT_EQ(pc.Vga().Dac()[0], 7);               // the index wraps to entry 0
}

TEST(Vga, MonitorShowsVideoMemoryThroughTheDac) {
    Pc pc(FixedMachine());
    pc.BiosSetMode(kModeGraphics);
    pc.Out8(0x3C8, 9);
    for (int v : {63, 32, 0}) pc.Out8(0x3C9, uint8_t(v));
    pc.VideoMemory()[5 + 320 * 2] = 9;
    const auto picture = pc.Vga().MonitorPicture();
    ASSERT_EQ(picture.width, 320);
    const uint8_t* px = &picture.rgb[(5 + 320 * 2) * 3];
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 130);
    EXPECT_EQ(px[2], 0);
}

// The indexed picture is the monitor's picture before the DAC: each pixel's index looks up its
// colour, in both modes.
TEST(Vga, GivenEitherModeThenTheIndexedPictureThroughItsPaletteIsTheMonitorsPicture) {
    Pc pc(FixedMachine());
    pc.Out8(0x3C8, 0);
    for (int i = 0; i < 768; ++i) pc.Out8(0x3C9, uint8_t(i * 7));
    for (const uint8_t mode : {kModeText, kModeGraphics}) {
        pc.BiosSetMode(mode);
        if (mode == kModeGraphics) {
            for (int i = 0; i < 64'000; ++i) pc.VideoMemory()[i] = uint8_t(i * 13);
        } else {
            for (int c = 0; c < 80 * 25; ++c) {
                pc.Mem(0xB8000)[c * 2] = uint8_t(c);  // every glyph, line drawing ones too
                pc.Mem(0xB8000)[c * 2 + 1] = uint8_t(c * 3);
            }
        }
        const Pc::Picture rgb = pc.Vga().MonitorPicture();
        const Pc::IndexedPicture indexed = pc.Vga().MonitorIndexed();
        ASSERT_EQ(indexed.width, rgb.width);
        ASSERT_EQ(indexed.height, rgb.height);
        ASSERT_EQ(indexed.index.size(), size_t(rgb.width) * size_t(rgb.height));
        std::vector<uint8_t> looked(rgb.rgb.size());
        for (size_t i = 0; i < indexed.index.size(); ++i)
            for (size_t k = 0; k < 3; ++k)
                looked[i * 3 + k] = indexed.palette[indexed.index[i] * 3 + k];
        EXPECT_TRUE(looked == rgb.rgb) << "mode " << int(mode);
    }
}

TEST(MonitorChange, AFirstLookSeesTheWholePictureAndALookWithNothingDoneSeesNoChange) {
    Pc pc(FixedMachine());
    const auto first = pc.Vga().MonitorChangeSince(0);
    EXPECT_EQ(first.top, 0);
    EXPECT_EQ(first.bottom, 400);  // the text screen at power-on
    const auto again = pc.Vga().MonitorChangeSince(first.generation);
    EXPECT_EQ(again.generation, first.generation);
    EXPECT_FALSE(again.Changed());
}

struct MonitorChangeCase {
    const char* what;
    std::function<void(Pc&)> act;
    int top, bottom;  // rows of the picture reported changed; equal: none
};

class MonitorChangeAfter : public ::testing::TestWithParam<MonitorChangeCase> {};

TEST_P(MonitorChangeAfter, ReportsTheRowsThatChanged) {
    Pc pc(FixedMachine());
    pc.BiosSetMode(kModeGraphics);
    pc.VideoMemory()[320 * 10] = 7;
    const uint64_t seen = pc.Vga().MonitorChangeSince(0).generation;
    Pc::Picture picture = pc.Vga().MonitorPicture();
    GetParam().act(pc);
    const auto change = pc.Vga().MonitorChangeSince(seen);
    EXPECT_EQ(change.top, GetParam().top);
    EXPECT_EQ(change.bottom, GetParam().bottom);
    EXPECT_EQ(change.generation, change.Changed() ? seen + 1 : seen);
    // Bringing only the reported rows up to date gives what the monitor shows.
    pc.Vga().MonitorRows(picture, change.top, change.bottom);
    const Pc::Picture now = pc.Vga().MonitorPicture();
    EXPECT_EQ(picture.width, now.width);
    EXPECT_EQ(picture.height, now.height);
    EXPECT_TRUE(picture.rgb == now.rgb) << "the rows brought up to date differ";
}

INSTANTIATE_TEST_SUITE_P(
    Vga, MonitorChangeAfter,
    ::testing::Values(
        MonitorChangeCase{"one pixel", [](Pc& pc) { pc.VideoMemory()[320 * 57 + 3] = 9; }, 57, 58},
        MonitorChangeCase{"pixels on two rows",
                          [](Pc& pc) {
                              pc.VideoMemory()[320 * 20] = 1;
                              pc.VideoMemory()[320 * 199 + 319] = 1;
                          },
                          20, 200},
        MonitorChangeCase{"the same value written again",
                          [](Pc& pc) { pc.VideoMemory()[320 * 10] = 7; }, 0, 0},
        MonitorChangeCase{"video memory past the picture",
                          [](Pc& pc) { pc.VideoMemory()[64'000] = 1; }, 0, 0},
        MonitorChangeCase{"the text buffer, not displayed in mode 13h",
                          [](Pc& pc) { pc.TextMemory()[0] = 'x'; }, 0, 0},
        MonitorChangeCase{"a DAC entry",
                          [](Pc& pc) {
                              pc.Out8(0x3C8, 200);
                              for (int i = 0; i < 3; ++i) pc.Out8(0x3C9, 63);
                          },
                          0, 200},
        MonitorChangeCase{"a mode set", [](Pc& pc) { pc.BiosSetMode(kModeText); }, 0, 400},
        MonitorChangeCase{"a mode set to the same mode, on a cleared screen",
                          [](Pc& pc) { pc.BiosSetMode(kModeGraphics); }, 10, 11}),
    [](const auto& param) {
        std::string name;
        for (const char* c = param.param.what; *c; ++c)
            if (std::isalnum(uint8_t(*c))) name.push_back(*c);
        return name;
    });

TEST(MonitorChange, ATextCellReportsTheSixteenLinesOfItsRow) {
    Pc pc(FixedMachine());
    const uint64_t seen = pc.Vga().MonitorChangeSince(0).generation;
    pc.BiosSetCursor(3, 0);
    pc.BiosWriteCharAttr('x', 0x07, 1);
    const auto change = pc.Vga().MonitorChangeSince(seen);
    EXPECT_EQ(change.top, 3 * 16);
    EXPECT_EQ(change.bottom, 4 * 16);
}

TEST(MonitorChange, ACallerSeveralChangesBehindSeesTheirUnionAndOneFarBehindTheWholePicture) {
    Pc pc(FixedMachine());
    pc.BiosSetMode(kModeGraphics);
    const uint64_t early = pc.Vga().MonitorChangeSince(0).generation;
    pc.VideoMemory()[320 * 30] = 1;
    const uint64_t middle = pc.Vga().MonitorChangeSince(early).generation;  // another caller looks
    pc.VideoMemory()[320 * 90] = 1;
    const auto behind = pc.Vga().MonitorChangeSince(early);
    EXPECT_EQ(behind.top, 30);
    EXPECT_EQ(behind.bottom, 91);
    const auto recent = pc.Vga().MonitorChangeSince(middle);
    EXPECT_EQ(recent.top, 90);
    EXPECT_EQ(recent.bottom, 91);
    for (int i = 0; i < 40; ++i) {
        pc.VideoMemory()[320 * 100] = uint8_t(i + 2);
        pc.Vga().MonitorChangeSince(recent.generation);
    }
    const auto farBehind = pc.Vga().MonitorChangeSince(early);
    EXPECT_EQ(farBehind.top, 0);
    EXPECT_EQ(farBehind.bottom, 200);
}

TEST(TextScreen, TeletypeScrollsAndReportsTheRowThatLeaves) {
    Pc pc(FixedMachine());
    std::vector<std::string> scrolled;
    pc.SetScrollRecorder([&](std::span<const uint8_t> row) {
        std::string s;
        for (size_t i = 0; i < row.size(); i += 2) s.push_back(char(row[i]));
        scrolled.push_back(s.substr(0, s.find_last_not_of(' ') + 1));
    });
    for (int line = 0; line < 26; ++line) {
        pc.DosCharOut(uint8_t('A' + line));
        pc.DosCharOut('\r');
        pc.DosCharOut('\n');
    }
    EXPECT_EQ(scrolled, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(pc.TextMemory()[0], 'C');
    EXPECT_EQ(pc.BiosGetCursor(), (std::pair<uint8_t, uint8_t>{24, 0}));
}

TEST(TextScreen, WriteCharAttrLeavesTheCursorWhereItWas) {
    Pc pc(FixedMachine());
    pc.BiosSetCursor(3, 78);
    pc.BiosWriteCharAttr('x', 7, 3);
    EXPECT_EQ(pc.TextMemory()[(3 * 80 + 78) * 2], 'x');
    EXPECT_EQ(pc.TextMemory()[(4 * 80 + 0) * 2], 'x');  // a count runs on into the next row
    EXPECT_EQ(pc.BiosGetCursor(), (std::pair<uint8_t, uint8_t>{3, 78}));
}

class DosFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        options = FixedMachine();
        options.directory = dir.Path();
    }
    void Write(const std::string& name, const std::string& bytes) { dir.Write(name, bytes); }
    // Puts an ASCIIZ name into memory and opens it.
    DosResult Open(Pc& pc, const std::string& name, uint8_t mode) {
        const FarPtr at{0x0000, 0x3000};
        for (size_t i = 0; i <= name.size(); ++i)
            pc.Poke({uint16_t(i), 0x3000}, i < name.size() ? uint8_t(name[i]) : 0);
        return pc.DosOpen(at, mode);
    }
    testing_support::ScratchDir dir{"dos"};
    Pc::Options options = testing_support::TestMachine();
};

TEST_F(DosFiles, OpensReadsSeeksAndCloses) {
    Write("song.rol", "abcdef");
    Pc pc(options);
    const DosResult open = Open(pc, "song.rol", 2);
    ASSERT_FALSE(open.carry);
    const DosResult end = pc.DosSeek(open.ax, 2, 0);
    EXPECT_EQ(end.ax, 6);
    EXPECT_FALSE(pc.DosSeek(open.ax, 0, 0).carry);
    const DosResult read = pc.DosRead(open.ax, 100, {0x0010, 0x3000});
    EXPECT_EQ(read.ax, 6);
    EXPECT_EQ(pc.Peek({0x0010 + 5, 0x3000}), 'f');
    EXPECT_FALSE(pc.DosClose(open.ax).carry);
    EXPECT_EQ(pc.OpenFileCount(), 0u);
}

TEST_F(DosFiles, FindsANameInAnyCase) {
    Write("STANDARD.BNK", "x");
    Pc pc(options);
    EXPECT_FALSE(Open(pc, "standard.bnk", 0).carry);
}

TEST_F(DosFiles, RefusesWhatDosWouldNotOpen) {
    Write("ro.bin", "x");
    std::filesystem::permissions(dir / "ro.bin", std::filesystem::perms::owner_read);
    std::filesystem::create_directory(dir / "standard.bnk");
    Write("inside", "x");
    Pc pc(options);
    struct Case {
        std::string name;
        uint8_t mode;
        bool fails;
    };
    const Case cases[] = {
        {"missing.bnk", 0, true},  {"ro.bin", 2, true},     {"ro.bin", 0, false},
        {"standard.bnk", 0, true}, {"../inside", 0, true},  {"sub/inside", 0, true},
        {"C:inside", 0, true},     {"..\\inside", 0, true}, {"", 0, true},
        {"inside", 3, true},
    };
    for (const auto& c : cases) {
        const DosResult r = Open(pc, c.name, c.mode);
        EXPECT_EQ(r.carry, c.fails) << c.name << " mode " << int(c.mode);
        if (!r.carry) pc.DosClose(r.ax);
    }
}

TEST(DosTime, StartsAtTheGivenClockAndAdvancesWithTimerTicks) {
    Pc pc(FixedMachine());
    auto t = pc.DosGetTime();
    EXPECT_EQ(t.hours, 12);
    EXPECT_EQ(t.minutes, 34);
    EXPECT_EQ(t.seconds, 56);
    EXPECT_EQ(t.hundredths, 78);
    pc.Spend(pc.CyclesFor(10.0));
    t = pc.DosGetTime();
    EXPECT_EQ(t.seconds, 6);
    EXPECT_EQ(t.minutes, 35);
}

TEST(Processor, CheckTellsThe8086FromLaterProcessors) {
    Pc::Options o = FixedMachine();
    o.cpu = CpuKind::i8086;
    EXPECT_FALSE(Pc(o).PushSpKeepsOldValue());
    o.cpu = CpuKind::i286;
    EXPECT_TRUE(Pc(o).PushSpKeepsOldValue());
}

TEST(Events, RunOnTheMainFlowAtTheirTimeAndPowerOffUnwinds) {
    Pc pc(FixedMachine());
    Cycles ranAt = 0;
    pc.At(5000, [&] { ranAt = pc.Now(); });
    pc.SetPowerOffAt(pc.CyclesFor(0.01));
    pc.Spend(4000);
    EXPECT_EQ(ranAt, 0u);
    pc.Spend(2000);
    EXPECT_EQ(ranAt, 5000u);
    EXPECT_THROW(pc.Spend(pc.CyclesFor(1.0)), PowerOff);
}

TEST(Events, RunOnTimeAfterAHandlerThatStiLetIn) {
    // The timer's tick waits while interrupts are off; STI runs its handler from the main flow.
    // A callback due soon after must still run at its own time, not at the next device's.
    Pc pc(FixedMachine());
    pc.Cli();
    pc.Spend(FirstTimerTick(pc) + 100);
    const Cycles due = pc.Now() + 5000;
    Cycles ranAt = 0;
    pc.At(due, [&] { ranAt = pc.Now(); });
    pc.Sti();
    ASSERT_EQ(pc.Bios().TimerTicks(), 1u);
    pc.Spend(pc.CyclesFor(0.05));
    EXPECT_EQ(ranAt, due);
}

}  // namespace
}  // namespace ts
