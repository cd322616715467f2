// The picture in step with the speaker, without a device: when a sound device modelled block by
// block plays each frame, the pictures waiting for it and what the window draws of them, and
// the spread of the offsets.
#include "window/private/speaker_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "frontend/software_scaler.h"

namespace ts {
namespace {

constexpr uint32_t kRate = 48'000;
constexpr uint32_t kBuffer = 960;

// A sound device as SDL drives it: from `start` on, its audio thread takes a device buffer off
// the queue every buffer's time, and a frame is heard `beyond` frames after it would be were it
// played from the moment its buffer was taken.
struct Device {
    double start;
    double beyond;
    // The frames taken off the queue by the wall time `t`.
    uint64_t Taken(double t) const {
        if (t < start) return 0;
        return (uint64_t(std::floor((t - start) * kRate / kBuffer)) + 1) * kBuffer;
    }
    double Heard(uint64_t frame) const { return start + (double(frame) + beyond) / kRate; }
};

// A run that makes the sound of each retrace (70 a second) at its time, `ahead` frames beyond
// what the device has taken, as the pacer keeps it; returns how far from the device's truth
// HeardAt was at each retrace from the `from`th on, the largest in ms.
double LargestError(SpeakerTime& speaker, const Device& device, double ahead, int from, int to) {
    double largest = 0;
    for (int i = 0; i < to; ++i) {
        const double now = device.start + 0.002 + i / 70.0 + 0.003 * std::sin(i * 1.7);
        const uint64_t made = uint64_t(std::llround((now - device.start) * kRate + ahead));
        speaker.Note(now, made, uint32_t(made - device.Taken(now)));
        // The picture of this retrace: the sound made so far ends at its virtual time.
        const double virtualSeconds = double(made) / kRate;
        const double error = *speaker.HeardAt(virtualSeconds) - device.Heard(made);
        if (i >= from) largest = std::max(largest, std::abs(error) * 1000);
    }
    return largest;
}

TEST(SpeakerTime, GivenADeviceTakingWholeBuffersThenTheHeardTimeIsFoundWithinAMillisecond) {
    const struct {
        const char* driver;
        double beyond;  // what the device holds beyond SDL's queue, frames
    } cases[] = {{"dummy", 0}, {"pulseaudio", kBuffer}, {"alsa", kBuffer}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.driver);
        SpeakerTime speaker(kRate, DeviceLatencyFor(c.driver, kBuffer));
        EXPECT_FALSE(speaker.HeardAt(1.0)) << "nothing known before the first reading";
        const Device device{100.0, c.beyond};
        // Each reading alone is off by up to a buffer (20 ms); their mean within a millisecond
        // after a second.
        EXPECT_LT(LargestError(speaker, device, 1865, 70, 700), 1.0);
    }
}

TEST(SpeakerTime, GivenTheSoundStoppedAndWentOnThenTheHeardTimeFollowsAfresh) {
    SpeakerTime speaker(kRate, DeviceLatencyFor("dummy", kBuffer));
    const Device before{100.0, 0};
    LargestError(speaker, before, 1865, 0, 200);
    // A device that started again half a second later (a pause): the old mean is no guide.
    const Device after{100.5, 0};
    EXPECT_LT(LargestError(speaker, after, 1865, 70, 300), 1.0);
    speaker.Restart();
    EXPECT_FALSE(speaker.HeardAt(1.0));
}

// A picture of 8 x 6 whose rows [top, bottom) are `shade`, the rest of the picture `base`'s.
Picture WithRows(const Picture& base, int top, int bottom, uint8_t shade) {
    Picture p = base;
    for (int y = top; y < bottom; ++y)
        std::memset(&p.rgb[size_t(y) * size_t(p.width) * 3], shade, size_t(p.width) * 3);
    return p;
}

struct Memory {
    Memory() : pixels(size_t(32) * 24 * 4, 0x5A) {}
    PixelBuffer Buffer() { return {pixels.data(), 32 * 4, 32, 24, 16, 8, 0, 0xFF000000}; }
    std::vector<uint8_t> pixels;
};

TEST(DuePictures, GivenPicturesTakenWhenDueThenTheWindowShowsEachAsItWouldDrawnWhole) {
    // Five pictures, each changing a few rows of the one before; the last one of another size.
    const Picture blank{8, 6, std::vector<uint8_t>(8 * 6 * 3, 0)};
    std::vector<Picture> made;
    std::vector<std::pair<int, int>> rows;
    made.push_back(WithRows(blank, 0, 6, 20));
    rows.emplace_back(0, 6);
    made.push_back(WithRows(made.back(), 1, 2, 40));
    rows.emplace_back(1, 2);
    made.push_back(WithRows(made.back(), 4, 6, 60));
    rows.emplace_back(4, 6);
    made.push_back(WithRows(made.back(), 2, 3, 80));
    rows.emplace_back(2, 3);
    made.push_back(WithRows(Picture{8, 4, std::vector<uint8_t>(8 * 4 * 3, 0)}, 0, 4, 99));
    rows.emplace_back(0, 4);

    DuePictures due;
    for (size_t i = 0; i < made.size(); ++i)
        due.Push(Frame{made[i], blank, rows[i].first, rows[i].second}, 1.0 + double(i), true);
    EXPECT_EQ(due.NextDue(), 1.0);
    // Taken one, then three at once (their rows merged), then the last, and nothing then.
    const struct {
        double until;
        size_t shown;  // the picture on screen after it
        size_t dues;
    } takes[] = {{1.5, 0, 1}, {4.0, 3, 3}, {9.0, 4, 1}};
    SoftwareScaler scaler(Aspect::kSquare, Filter::kNearest);
    Memory window;
    for (const auto& t : takes) {
        SCOPED_TRACE(t.until);
        std::vector<double> dues;
        const std::optional<Frame> frame = due.Take(t.until, 0, &dues);
        ASSERT_TRUE(frame);
        EXPECT_EQ(dues.size(), t.dues);
        EXPECT_EQ(frame->picture.rgb, made[t.shown].rgb);
        ASSERT_NE(due.Shown(), nullptr);
        EXPECT_EQ(due.Shown(), &frame->picture) << "what is on screen is the frame drawn";
        // Drawn as the window draws it, only what changed against the one before, it is what a
        // whole drawing of it gives.
        scaler.Draw(frame->picture, frame->before, false, window.Buffer(),
                    {frame->top, frame->bottom});
        Memory whole;
        SoftwareScaler(Aspect::kSquare, Filter::kNearest)
            .Draw(made[t.shown], {}, true, whole.Buffer());
        EXPECT_TRUE(window.pixels == whole.pixels);
    }
    EXPECT_FALSE(due.Take(100.0));
    EXPECT_TRUE(due.Empty());
    const std::optional<Frame> again = due.OnScreen();
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->Changed());
    EXPECT_EQ(again->picture.rgb, made.back().rgb);
}

TEST(DuePictures, GivenTheMostWaitingThenTheOldestCanBeTakenBeforeItIsDue) {
    const Picture p{2, 2, std::vector<uint8_t>(12, 7)};
    DuePictures due;
    EXPECT_FALSE(due.OnScreen());
    EXPECT_EQ(due.Shown(), nullptr);
    for (size_t i = 0; i < DuePictures::kMost; ++i) {
        EXPECT_FALSE(due.Full());
        due.Push(Frame{p, p, 0, 2}, 10.0 + double(i), true);
    }
    EXPECT_TRUE(due.Full());
    std::vector<double> dues;
    ASSERT_TRUE(due.Take(0.0, 1, &dues));
    EXPECT_EQ(dues, std::vector<double>{10.0});
    EXPECT_FALSE(due.Full());
    // A picture pushed untimed (no sound playing) gives no due time to the figures.
    due.Push(Frame{p, p, 0, 2}, 0.0, false);
    dues.clear();
    ASSERT_TRUE(due.TakeAll(&dues));
    EXPECT_EQ(dues.size(), DuePictures::kMost - 1);
    EXPECT_TRUE(due.Empty());
}

TEST(OffsetSpread, GivenOffsetsThenTheMedianIsToATenthAndTheLargestIsExactAndSigned) {
    OffsetSpread spread;
    EXPECT_EQ(spread.Median(), 0);
    for (const double ms : {0.31, 0.44, -0.2, 1.0, -7.25, 0.38}) spread.Add(ms);
    EXPECT_EQ(spread.Count(), 6u);
    EXPECT_NEAR(spread.Median(), 0.3, 1e-9);
    EXPECT_EQ(spread.Largest(), -7.25);
    // Far beyond the histogram: the largest still exact, the median still in the middle.
    spread.Add(250.0);
    EXPECT_EQ(spread.Largest(), 250.0);
    EXPECT_NEAR(spread.Median(), 0.4, 1e-9);
}

}  // namespace
}  // namespace ts
