// The page's kept sound: the WAV it makes is the one WavWriter writes of the same samples, kept
// compactly while the channels are alike and exactly when they are not, up to its limit.
#include "web/private/kept_sound.h"

#include <gtest/gtest.h>

#include <string>

#include "formats/wav_writer.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scratch_dir.h"

namespace ts {
namespace {

using testing_support::ScratchDir;

// Stereo frames whose two channels are the same, a ramp that wraps through every value.
std::vector<int16_t> AlikeFrames(uint64_t frames, int start = 0) {
    std::vector<int16_t> samples;
    for (uint64_t f = 0; f < frames; ++f) {
        const auto s = int16_t(uint16_t(uint64_t(start) + f * 977));
        samples.insert(samples.end(), {s, s});
    }
    return samples;
}

// The file WavWriter writes of the same samples, at 48 kHz stereo.
std::vector<uint8_t> WrittenWav(const std::vector<std::vector<int16_t>>& pieces) {
    ScratchDir dir("kept-sound");
    WavWriter wav;
    std::string error;
    EXPECT_TRUE(wav.Open(dir / "sound.wav", 48'000, 2, error)) << error;
    for (const auto& piece : pieces) wav.Write(piece);
    EXPECT_TRUE(wav.Close(error)) << error;
    return testing_support::ReadFileBytes(dir / "sound.wav");
}

TEST(KeptSound, GivenAlikeChannelsThenItHoldsOneSampleAFrameAndMakesTheWrittenWav) {
    const uint64_t frames = 2 * KeptSound::kBlockFrames + 5;
    KeptSound kept(48'000, 2, 600 * 48'000);
    // In pieces of a retrace's size, as the page gets them.
    std::vector<std::vector<int16_t>> pieces;
    for (uint64_t done = 0; done < frames; done += 686)
        pieces.push_back(AlikeFrames(std::min<uint64_t>(686, frames - done), int(done * 977)));
    for (const auto& piece : pieces) kept.Add(piece);
    EXPECT_EQ(kept.Frames(), frames);
    EXPECT_TRUE(kept.Alike());
    // Three blocks of one channel: about half of what the two channels would take.
    EXPECT_EQ(kept.HeldBytes(), 3 * KeptSound::kBlockFrames * 2);
    EXPECT_EQ(kept.Wav(), WrittenWav(pieces));
    EXPECT_EQ(kept.WavBytes(), frames * 4);
}

TEST(KeptSound, GivenAFrameWhoseChannelsDifferThenEveryFrameIsKeptAsItCame) {
    // Alike for more than a block, then one frame with a right channel of its own.
    std::vector<int16_t> first = AlikeFrames(KeptSound::kBlockFrames + 10);
    std::vector<int16_t> second = AlikeFrames(20, 5);
    second[7 * 2 + 1] = int16_t(second[7 * 2] ^ 1);
    KeptSound kept(48'000, 2, 600 * 48'000);
    kept.Add(first);
    EXPECT_TRUE(kept.Alike());
    kept.Add(second);
    EXPECT_FALSE(kept.Alike());
    EXPECT_EQ(kept.HeldBytes(), 2 * KeptSound::kBlockFrames * 4);
    EXPECT_EQ(kept.Wav(), WrittenWav({first, second}));
}

TEST(KeptSound, GivenMoreThanItsLimitThenItKeepsTheFirstFramesExactly) {
    const std::vector<int16_t> samples = AlikeFrames(1000);
    KeptSound kept(48'000, 2, 700);
    kept.Add(std::span(samples).first(600 * 2));
    kept.Add(std::span(samples).subspan(600 * 2));
    EXPECT_EQ(kept.Frames(), 700u);
    EXPECT_EQ(kept.Wav(),
              WrittenWav({std::vector<int16_t>(samples.begin(), samples.begin() + 1400)}));
}

TEST(KeptSound, GivenTheWavTakenInPiecesThenThePiecesMakeTheWholeWav) {
    const std::vector<int16_t> samples = AlikeFrames(KeptSound::kBlockFrames + 333);
    KeptSound kept(48'000, 2, 600 * 48'000);
    kept.Add(samples);
    std::vector<uint8_t> pieced = kept.WavHeader();
    EXPECT_EQ(pieced.size(), 44u);
    // Pieces that cross a block's end, and one asked for past the last frame.
    for (uint64_t from = 0; from < kept.Frames(); from += 10'007)
        kept.AppendWavSamples(from, 10'007, pieced);
    kept.AppendWavSamples(kept.Frames(), 100, pieced);
    EXPECT_EQ(pieced, kept.Wav());
}

TEST(KeptSound, GivenNothingThenTheWavIsAHeaderOfNoSamples) {
    KeptSound kept(48'000, 2, 10);
    EXPECT_EQ(kept.HeldBytes(), 0u);
    EXPECT_EQ(kept.Wav(), WrittenWav({}));
}

}  // namespace
}  // namespace ts
