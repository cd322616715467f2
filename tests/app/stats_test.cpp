// --stats in a headless run: at the end, one line of how much of the sound was held at full
// scale.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"

namespace ts {
namespace {

TEST(HeadlessStats, GivenStatsThenTheRunEndsSayingHowMuchSoundWasHeldAtFullScale) {
    const testing_support::ScratchDir dir("stats");
    const auto run = [&](const std::string& more) {
        return testing_support::RunShell(
                   std::string(TITLESHOW_BINARY_DIR) + "/titleshow --headless --seconds 2 --dir " +
                   dir.Path().string() + " --wav " + (dir / "s.wav").string() + more + " 2>&1")
            .output;
    };
    const std::string stats = run(" --stats");
    EXPECT_NE(stats.find("titleshow: 0 sound frames held at full scale; 0 chip samples at the "
                         "core's own limit\n"),
              std::string::npos)
        << stats;
    const std::string plain = run("");
    EXPECT_EQ(plain.find("held at full scale"), std::string::npos) << plain;
}

}  // namespace
}  // namespace ts
