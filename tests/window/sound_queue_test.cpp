// The window's sound queue: the release tail cut and faded to fit the time left, and the device
// started once its target is queued, a pause before that included, and the speakers' volume.
#include "window/private/sound_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ts {
namespace {

TEST(FadedTail, GivenATailWhenItIsCutToTheTimeLeftThenItIsWholeOrFadesOutLinearly) {
    const std::vector<int16_t> tail = {1000, -1000, 1000, -1000, 1000, -1000, 1000, -1000};
    struct Case {
        size_t frames;
        std::vector<int16_t> want;
    };
    const Case cases[] = {
        {4, tail},  // ends within the time: whole
        {9, tail},
        {2, {1000, -1000, 500, -500}},  // cut at two frames, faded over them
        {0, {}},                        // no time left: nothing
    };
    for (const Case& c : cases)
        EXPECT_EQ(FadedTail(tail, 2, c.frames), c.want) << c.frames << " frames left";
}

TEST(AtVolume, GivenAPercentageThenEverySampleIsScaledTowardsZeroAndFullLevelIsUntouched) {
    const std::vector<int16_t> samples = {32767, -32768, 1001, -1001, 1, -1, 0};
    struct Case {
        uint32_t percent;
        std::vector<int16_t> want;
    };
    const Case cases[] = {
        {100, samples},
        {50, {16383, -16384, 500, -500, 0, 0, 0}},
        {1, {327, -327, 10, -10, 0, 0, 0}},
        {0, {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(AtVolume(samples, c.percent), c.want) << c.percent;
}

TEST(SoundQueue, GivenAPauseBeforeTheSoundStartedWhenItEndsThenTheDeviceStartsAtItsTarget) {
    SoundQueue queue(960);
    std::string error;
    ASSERT_TRUE(queue.Open(48'000, 2, std::nullopt, error)) << error;
    queue.Pause();
    queue.Resume();
    EXPECT_FALSE(queue.QueueError()) << "nothing queued yet, the device waits";
    const std::vector<int16_t> samples(size_t(queue.Target()) * 2, 0);
    queue.Deliver(samples);
    EXPECT_TRUE(queue.QueueError()) << "the target is queued: the device plays";
}

}  // namespace
}  // namespace ts
