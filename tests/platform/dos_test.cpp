// DOS: files by handle and the time of day.
#include "platform/dos.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/pc.h"
#include "tests/support/machine.h"
#include "tests/support/scratch_dir.h"

namespace ts {
namespace {

using testing_support::FixedMachine;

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
        return pc.Dos().Open(at, mode);
    }
    testing_support::ScratchDir dir{"dos"};
    Pc::Options options = testing_support::TestMachine();
};

TEST_F(DosFiles, OpensReadsSeeksAndCloses) {
    Write("song.rol", "abcdef");
    Pc pc(options);
    const DosResult open = Open(pc, "song.rol", 2);
    ASSERT_FALSE(open.carry);
    const DosResult end = pc.Dos().Seek(open.ax, 2, 0);
    EXPECT_EQ(end.ax, 6);
    EXPECT_FALSE(pc.Dos().Seek(open.ax, 0, 0).carry);
    const DosResult read = pc.Dos().Read(open.ax, 100, {0x0010, 0x3000});
    EXPECT_EQ(read.ax, 6);
    EXPECT_EQ(pc.Peek({0x0010 + 5, 0x3000}), 'f');
    EXPECT_FALSE(pc.Dos().Close(open.ax).carry);
    EXPECT_EQ(pc.Dos().OpenFileCount(), 0u);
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
        if (!r.carry) pc.Dos().Close(r.ax);
    }
}

TEST(DosTime, StartsAtTheGivenClockAndAdvancesWithTimerTicks) {
    Pc pc(FixedMachine());
    auto t = pc.Dos().GetTime();
    EXPECT_EQ(t.hours, 12);
    EXPECT_EQ(t.minutes, 34);
    EXPECT_EQ(t.seconds, 56);
    EXPECT_EQ(t.hundredths, 78);
    pc.Spend(pc.CyclesFor(10.0));
    t = pc.Dos().GetTime();
    EXPECT_EQ(t.seconds, 6);
    EXPECT_EQ(t.minutes, 35);
}

}  // namespace
}  // namespace ts
