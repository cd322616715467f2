// The headless front end: pictures at virtual times, run limits.
#include "app/headless.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "formats/png_writer.h"
#include "tests/support/file_bytes.h"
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

}  // namespace
}  // namespace ts
