// Every committed fuzz input, the seed corpora and the inputs of past findings, replayed through
// the same entry points as the fuzz targets: each must be handled inside its buffers.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/entry_points.h"
#include "tests/support/file_bytes.h"

namespace ts {
namespace {

struct Target {
    const char* name;
    std::string (*run)(fuzz::Bytes);
};

const Target kTargets[] = {{"bank", fuzz::RunBank},         {"song", fuzz::RunSong},
                           {"record", fuzz::RunRecordFile}, {"draw", fuzz::RunDraw},
                           {"voice", fuzz::RunVoice},       {"keyboard", fuzz::RunKeyboard}};

class FuzzInputs : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzInputs, GivenEveryCommittedInputWhenReplayedThenNoneEscapesItsBuffers) {
    const Target& t = GetParam();
    const std::filesystem::path root = std::filesystem::path(TITLESHOW_SOURCE_DIR) / "fuzz";
    size_t replayed = 0;
    for (const char* kind : {"corpus", "regressions"}) {
        const auto dir = root / kind / t.name;
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (!entry.is_regular_file()) continue;
            const auto bytes = testing_support::ReadFileBytes(entry.path());
            EXPECT_EQ(t.run(bytes), "") << entry.path();
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0u) << "no seed corpus for " << t.name;
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzInputs, ::testing::ValuesIn(kTargets),
                         [](const auto& p) { return std::string(p.param.name); });

// The guard the entry points rely on sees a write outside the ranges it allows, and only there.
TEST(MemoryGuard, GivenAWriteOutsideTheAllowedRangesWhenCheckedThenItNamesThatByte) {
    Pc pc(fuzz::Machine("."));
    fuzz::MemoryGuard guard(pc);
    guard.Allow(0x20000, 0x100);
    *pc.Mem(0x200FF) = 0x55;
    EXPECT_EQ(guard.Escaped(), "");
    *pc.Mem(0x20100) = 0x66;
    EXPECT_EQ(guard.Escaped(), "byte 20100 written (00 to 66)");
}

}  // namespace
}  // namespace ts
