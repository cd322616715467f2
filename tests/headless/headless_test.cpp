// The headless front end: scripted keys, pictures at virtual times, run limits.
#include "app/headless.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app/options.h"
#include "formats/png_writer.h"
#include "tests/support/file_bytes.h"
#include "tests/support/machine.h"
#include "tests/support/scratch_dir.h"

namespace ts {
namespace {

class Headless : public ::testing::Test {
  protected:
    Options Parse(const std::vector<std::string>& args) {
        std::string error;
        auto o = ParseOptions(args, error);
        EXPECT_TRUE(o) << error;
        return o.value_or(Options{});
    }
    testing_support::ScratchDir dir{"headless"};
};

TEST_F(Headless, EscEndsTheShowWithExitZeroAndTheSamePicturesEveryRun) {
    const auto a = dir / "a.png", b = dir / "b.png";
    const auto end = dir / "end.png";
    const std::vector<std::string> common = {"--headless", "--keys", "esc@3", "--clock",
                                             "01:02:03.04"};
    auto args = common;
    args.insert(args.end(), {"--png-at", "1.5:" + a.string(), "--png-at", "9:" + end.string()});
    EXPECT_EQ(RunHeadless(Parse(args)), 0);
    args = common;
    args.insert(args.end(), {"--png-at", "1.5:" + b.string()});
    EXPECT_EQ(RunHeadless(Parse(args)), 0);
    ASSERT_FALSE(testing_support::ReadFile(a).empty());
    EXPECT_EQ(testing_support::ReadFile(a), testing_support::ReadFile(b));

    Pc::Picture picture;
    std::string error;
    ASSERT_TRUE(ReadPng(a, picture, error)) << error;
    EXPECT_EQ(picture.width, 320);
    EXPECT_EQ(picture.height, 200);
    // After the show the monitor shows the text screen.
    ASSERT_TRUE(ReadPng(end, picture, error)) << error;
    EXPECT_EQ(picture.width, 720);
    EXPECT_EQ(picture.height, 400);
}

// A user who asks for a length records that length: reaching it is the run's success.
TEST_F(Headless, GivenExplicitSecondsWhenNothingEndsTheShowThenTheRunStopsThereWithExitZero) {
    testing::internal::CaptureStderr();
    const int code =
        RunHeadless(Parse({"--headless", "--seconds", "2.50", "--clock", "00:00:00.00"}));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 0) << err;
    EXPECT_EQ(err, "titleshow: stopped at 2.50 s, as --seconds asked\n");
}

TEST_F(Headless, AnUnwritablePictureIsAnErrorBeforeTheShowStarts) {
    const auto missing = dir / "no-such-folder" / "x.png";
    EXPECT_EQ(RunHeadless(
                  Parse({"--headless", "--keys", "esc@1", "--png-at", "0.5:" + missing.string()})),
              2);
}

TEST(ScriptedKeys, CursorKeysCarryTheirPrefixAndHeldKeysRepeat) {
    EXPECT_EQ(MakeCodesForKeyName("up"), (std::vector<uint8_t>{0xE0, 0x48}));
    EXPECT_EQ(BreakCodesForKeyName("up"), (std::vector<uint8_t>{0xE0, 0xC8}));
    EXPECT_EQ(MakeCodesForKeyName("Esc"), (std::vector<uint8_t>{0x01}));

    // A key held for 1 s repeats its make code from 0.5 s on at 10.9 a second.
    Pc pc(testing_support::TestMachine());
    std::vector<uint8_t> bytes;
    const FarPtr recorder{0x0100, 0x2000};
    pc.PlaceRoutine(recorder, [&] {
        bytes.push_back(pc.In8(0x60));
        pc.Out8(0x20, 0x20);
    });
    pc.SetVector(0x09, recorder);
    ScheduleKeys(pc, {ScriptedKey{"g", 0.0, 1.0}});
    pc.Spend(pc.CyclesFor(1.5));
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(bytes.front(), 0x22);
    EXPECT_EQ(bytes.back(), 0xA2);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0x22), 1 + 6);  // 0.5 s of repeats
}

}  // namespace
}  // namespace ts
