// The output file and the WAV header: names that stand for descriptors, headers past RIFF's
// 4 GB as RF64 as sox and ffmpeg read them, and the WAV whose end was not known.
#include "io/file_output.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/wav_writer.h"
#include "tests/support/child_process.h"
#include "tests/support/file_bytes.h"
#include "tests/support/little_endian.h"
#include "tests/support/scratch_dir.h"

namespace ts {
namespace {

namespace fs = std::filesystem;

using testing_support::U32;
using testing_support::U64;
std::string Text(const std::vector<uint8_t>& b, size_t at, size_t n) {
    return std::string(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(at + n));
}

TEST(DescriptorNamed, GivenEachNameThenItStandsForItsDescriptorOrForNone) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"/dev/stdin", 0},        {"/dev/stdout", 1},   {"/dev/stderr", 2}, {"/dev/fd/7", 7},
        {"/proc/self/fd/12", 12}, {"/dev/./stdout", 1}, {"/dev/fd/", -1},   {"/dev/fd/1x", -1},
        {"/proc/1/fd/1", -1},     {"stdout", -1},       {"/dev/null", -1},  {"/dev/fd/-1", -1},
    };
    for (const auto& [name, fd] : cases) EXPECT_EQ(DescriptorNamed(name), fd) << name;
}

// ---- The header ----------------------------------------------------------------------------

struct HeaderCase {
    const char* name;
    WavLayout layout;
    uint64_t dataBytes;
    size_t size;
    const char* riff;
    uint32_t riffSize;  // the 32-bit size at 4
    uint32_t dataSize;  // the 32-bit size of the data chunk
};

class WavHeaders : public testing::TestWithParam<HeaderCase> {};

TEST_P(WavHeaders, GivenTheLayoutAndASizeThenTheSizesStandWhereReadersLookForThem) {
    const HeaderCase& c = GetParam();
    const std::vector<uint8_t> h = WavHeader(c.layout, 48'000, 2, c.dataBytes);
    ASSERT_EQ(h.size(), c.size);
    EXPECT_EQ(Text(h, 0, 4), c.riff);
    EXPECT_EQ(U32(h, 4), c.riffSize);
    EXPECT_EQ(Text(h, 8, 4), "WAVE");
    const size_t fmt = c.size - 32;
    EXPECT_EQ(Text(h, fmt, 4), "fmt ");
    EXPECT_EQ(U32(h, fmt + 8) & 0xFFFF, 1u);  // PCM
    EXPECT_EQ(U32(h, fmt + 12), 48'000u);     // frames a second
    EXPECT_EQ(U32(h, fmt + 16), 192'000u);    // bytes a second
    EXPECT_EQ(Text(h, c.size - 8, 4), "data");
    EXPECT_EQ(U32(h, c.size - 4), c.dataSize);
    if (c.layout == WavLayout::kRf64) {
        EXPECT_EQ(Text(h, 12, 4), "ds64");
        EXPECT_EQ(U32(h, 16), 28u);
        EXPECT_EQ(U64(h, 20), c.dataBytes + 72);  // the file's size less 8
        EXPECT_EQ(U64(h, 28), c.dataBytes);
        EXPECT_EQ(U64(h, 36), c.dataBytes / 4);  // frames
    } else if (c.layout == WavLayout::kReserved) {
        EXPECT_EQ(Text(h, 12, 4), "JUNK");
        EXPECT_EQ(U32(h, 16), 28u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, WavHeaders,
    testing::Values(HeaderCase{"RiffOfAMinute", WavLayout::kRiff, 11'520'000, 44, "RIFF",
                               11'520'036, 11'520'000},
                    HeaderCase{"RiffAtItsLimit", WavLayout::kRiff, kRiffDataLimit, 44, "RIFF",
                               0xFFFFFFFF, uint32_t(kRiffDataLimit)},
                    HeaderCase{"ReservedRoomForTheLargeSizes", WavLayout::kReserved, 1'000, 80,
                               "RIFF", 1'072, 1'000},
                    // 7 hours at 48 kHz stereo: 4.8 GB, past what 32 bits count.
                    HeaderCase{"Rf64OfSevenHours", WavLayout::kRf64, 4'838'400'000, 80, "RF64",
                               0xFFFFFFFF, 0xFFFFFFFF}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- Long files as players read them -------------------------------------------------------

// A second of a 1 kHz tone, stereo at 48 kHz, with a mark in its first frame.
std::vector<int16_t> Tone(int16_t mark) {
    std::vector<int16_t> s(96'000);
    for (size_t i = 0; i < s.size(); i += 2)
        s[i] = s[i + 1] =
            int16_t(std::lround(8000 * std::sin(2 * M_PI * 1000 * double(i / 2) / 48'000.0)));
    s[0] = s[1] = mark;
    return s;
}

// What sox and ffmpeg decode of `file` from `seconds` on, as raw 16-bit stereo.
std::string Decoded(const std::string& tool, const fs::path& file, double seconds) {
    const std::string at = std::to_string(seconds);
    const std::string command =
        tool == "sox" ? "sox -V1 '" + file.string() + "' -t raw - trim " + at + " 2>&1"
                      : "ffmpeg -v error -ss " + at + " -i '" + file.string() +
                            "' -f s16le -acodec pcm_s16le - 2>&1";
    return testing_support::RunShell(command).output;
}

std::string Bytes(const std::vector<int16_t>& samples) {
    return std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
}

bool Have(const char* tool) {
    return std::system(("command -v " + std::string(tool) + " >/dev/null").c_str()) == 0;
}

// Past 4 GB the file is RF64, and both readers find its last second where it is. The hours in
// between are a hole in the file, so the test writes seconds, not gigabytes.
TEST(LongWav, GivenARunPastFourGigabytesThenItIsRf64AndFfmpegReadsItToItsEnd) {
    if (!Have("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    const testing_support::ScratchDir dir("long-wav");
    const fs::path file = dir / "long.wav";
    OutputFile out;
    std::string error;
    ASSERT_TRUE(out.Open(file, error)) << error;
    WavWriter wav;
    const uint64_t hours7 = 7ull * 3600 * 48'000;
    wav.Start(std::move(out), 48'000, 2, hours7 + 48'000);
    wav.Write(Tone(1111));
    wav.WriteSilence(hours7 - 2 * 48'000);
    wav.Write(Tone(2222));
    ASSERT_TRUE(wav.Close(error)) << error;

    const uint64_t data = hours7 * 4;
    ASSERT_EQ(fs::file_size(file), 80 + data);
    std::vector<uint8_t> head(80);
    std::ifstream(file, std::ios::binary).read(reinterpret_cast<char*>(head.data()), 80);
    EXPECT_EQ(Text(head, 0, 4), "RF64");
    EXPECT_EQ(U64(head, 28), data);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    if (uint64_t(st.st_blocks) * 512 > 64u << 20) GTEST_SKIP() << "the file system has no holes";

    // ffmpeg seeks to the last second and finds the second tone there. sox reads RF64 (the
    // test below), but reads a file this long through from its start even for its length,
    // half a minute: checked by hand (it counts 1,209,600,000 frames), not here.
    const std::string last = Bytes(Tone(2222));
    const std::string decoded = Decoded("ffmpeg", file, double(hours7) / 48'000 - 1);
    ASSERT_EQ(decoded.size(), last.size()) << decoded.substr(0, 300);
    EXPECT_TRUE(decoded == last) << "ffmpeg read other samples at the end";
    const auto frames = testing_support::RunShell(
        "ffprobe -v error -show_entries stream=duration_ts -of csv=p=0 '" + file.string() + "'");
    EXPECT_EQ(frames.output, std::to_string(hours7) + "\n") << "ffmpeg counts another length";
}

// A run with no end known at the start (the window with no --seconds) that passes the limit
// moves its samples up for the RF64 header when it ends. The limit is made small here.
TEST(LongWav, GivenARunWithNoKnownEndPastTheLimitThenItsSamplesMoveUpBehindAnRf64Header) {
    const testing_support::ScratchDir dir("moved-wav");
    const fs::path file = dir / "moved.wav";
    OutputFile out;
    std::string error;
    ASSERT_TRUE(out.Open(file, error)) << error;
    WavWriter wav(100'000);
    wav.Start(std::move(out), 48'000, 2);
    const std::vector<int16_t> tone = Tone(3333);
    wav.Write(tone);
    ASSERT_TRUE(wav.Close(error)) << error;

    const auto bytes = testing_support::ReadFileBytes(file);
    ASSERT_EQ(bytes.size(), 80 + tone.size() * 2);
    EXPECT_EQ(Text(bytes, 0, 4), "RF64");
    EXPECT_EQ(U64(bytes, 28), tone.size() * 2);
    EXPECT_TRUE(std::string(bytes.begin() + 80, bytes.end()) == Bytes(tone))
        << "the samples were not moved whole";
    for (const std::string tool : {"sox", "ffmpeg"}) {
        if (!Have(tool.c_str())) continue;
        EXPECT_TRUE(Decoded(tool, file, 0) == Bytes(tone)) << tool << " read it otherwise";
    }
}

}  // namespace
}  // namespace ts
