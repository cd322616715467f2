// The video capture: a container for each accepted suffix, shown at 4:3, written by one ffmpeg
// run with nothing beside it, and refused or failed without touching the user's files.
#include "capture/video_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "formats/png_writer.h"
#include "tests/support/child_process.h"
#include "tests/support/fake_ffmpeg.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scratch_dir.h"

namespace ts {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    int exitCode = -1;
    std::string output;
};

// Runs `command` through the shell in `dir`; its exit code and what it printed on both streams.
Outcome Shell(const fs::path& dir, const std::string& command) {
    const auto run = testing_support::RunShell("cd '" + dir.string() + "' && " + command + " 2>&1");
    return {run.exitCode, run.output};
}

// One second of the show with no key: exit 0 at the --seconds asked for, which ends the video as
// any end does.
std::string Titleshow(const std::string& video) {
    return TITLESHOW_BINARY_DIR "/titleshow --headless --dir " TITLESHOW_SOURCE_DIR
                                "/resources --clock 12:00:00.00 --seconds 1 --video " +
           video;
}

std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool HaveFfmpeg() {
    return std::system("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") == 0;
}

struct Container {
    const char* suffix;
    const char* video;  // ffprobe's line for the picture: codec, size, display aspect, frames
    const char* sound;  // and for the sound, or "" for none
};

void PrintTo(const Container& c, std::ostream* out) {
    *out << c.suffix;
}

class VideoContainers : public ::testing::TestWithParam<Container> {};

// Every retrace of 0 to 1 s at 70 a second, both ends included (GIF: 50 a second); square pixels
// at 4:3, so that a player or a site that ignores a pixel shape still shows 4:3; the sound beside
// it; and nothing else left in the folder.
TEST_P(VideoContainers, GivenASuffixThenItsCodecsPlayAtFourToThreeWithNoFileBesideIt) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    const Container& c = GetParam();
    testing_support::ScratchDir dir("video");
    const std::string name = std::string("show") + c.suffix;
    const Outcome run = Shell(dir.Path(), Titleshow(name));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{name});
    const Outcome probe = Shell(dir.Path(),
                                "ffprobe -v error -count_frames -show_entries "
                                "stream=codec_type,codec_name,width,height,sample_aspect_ratio,"
                                "display_aspect_ratio,nb_read_frames -of csv=p=0 " +
                                    name);
    ASSERT_EQ(probe.exitCode, 0) << probe.output;
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = probe.output.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(probe.output.substr(start, end - start));
    std::vector<std::string> expected = {c.video};
    if (*c.sound) expected.push_back(c.sound);
    // ffprobe names the stream's type after its codec; the audio's frame count varies by codec.
    ASSERT_EQ(lines.size(), expected.size()) << probe.output;
    EXPECT_EQ(lines[0], expected[0]);
    if (expected.size() > 1) {
        EXPECT_EQ(lines[1].rfind(expected[1], 0), 0u) << lines[1];
    }
}

INSTANTIATE_TEST_SUITE_P(
    EachAcceptedSuffix, VideoContainers,
    ::testing::Values(Container{".mp4", "h264,video,1600,1200,1:1,4:3,71", "aac,audio"},
                      Container{".mkv", "h264,video,1600,1200,1:1,4:3,71", "aac,audio"},
                      Container{".mov", "h264,video,1600,1200,1:1,4:3,71", "aac,audio"},
                      Container{".MP4", "h264,video,1600,1200,1:1,4:3,71", "aac,audio"},
                      Container{".webm", "vp9,video,1600,1200,1:1,4:3,71", "opus,audio"},
                      Container{".avi", "mpeg4,video,1600,1200,1:1,4:3,71", "mp3,audio"},
                      Container{".gif", "gif,video,640,480,1:1,4:3,51", ""}),
    [](const ::testing::TestParamInfo<Container>& suffix) {
        return std::string(suffix.param.suffix + 1);
    });

// The GIF is made from the VGA's own indices and palette with nothing lost: its frames are the
// monitor's pictures pixel for pixel (each 2 wide and 2 or 3 rows high), in the show and in the
// fade, where only the palette changes. At a tenth of a second a 50 a second frame and a 70 a
// second retrace coincide.
TEST(GifCapture, GivenTheShowAndItsFadeThenTheGifsFramesAreTheMonitorsPicturesExactly) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    testing_support::ScratchDir dir("gif");
    const Outcome run = Shell(dir.Path(), TITLESHOW_BINARY_DIR
                              "/titleshow --headless --clock 12:00:00.00 --keys esc@1 --video "
                              "show.gif --png-at 0.5:show.png --png-at 1.5:fade.png");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (const auto& [frame, png] : {std::pair{25, "show.png"}, std::pair{75, "fade.png"}}) {
        const std::string raw = "frame" + std::to_string(frame) + ".rgb";
        const Outcome extract = Shell(
            dir.Path(), "ffmpeg -v error -i show.gif -vf 'select=eq(n\\," + std::to_string(frame) +
                            ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 " + raw);
        ASSERT_EQ(extract.exitCode, 0) << extract.output;
        const std::string got = testing_support::ReadFile(dir / raw);
        Pc::Picture picture;
        std::string error;
        ASSERT_TRUE(ReadPng(dir / png, picture, error)) << error;
        ASSERT_EQ(picture.width, 320) << png;
        std::string expected;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                expected.append(
                    reinterpret_cast<const char*>(
                        &picture.rgb[(size_t((2 * y + 1) * 200 / 960) * 320 + size_t(x / 2)) * 3]),
                    3);
        EXPECT_TRUE(got == expected) << "frame " << frame << " differs from " << png;
    }
}

// A name the writer has no container for is a usage error before the show starts: the list of
// suffixes, exit 2, and nothing made or changed, even with no ffmpeg to be found.
TEST(VideoNames, GivenAnUnknownSuffixThenTheRunIsRefusedWithTheListAndNothingIsMade) {
    testing_support::ScratchDir dir("video");
    dir.Write("old.vgm", "earlier capture");
    for (const char* name : {"show.xyz", "show", "show.mp4.txt", "show.mp4/", ".mp4x"}) {
        const Outcome run = Shell(dir.Path(), "env PATH=/nonexistent " + Titleshow(name) +
                                                  " --vgm old.vgm --wav new.wav");
        EXPECT_EQ(run.exitCode, 2) << name << ": " << run.output;
        EXPECT_NE(run.output.find(".mp4, .mkv, .mov, .webm, .avi or .gif"), std::string::npos)
            << name << ": " << run.output;
        EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"old.vgm"}) << name;
        EXPECT_EQ(testing_support::ReadFile(dir / "old.vgm"), "earlier capture");
    }
    std::string error;
    EXPECT_TRUE(ParseOptions({"--video", "Show.WebM"}, error)) << error;
    EXPECT_FALSE(ParseOptions({"--video", "show.flv"}, error));
}

// A name that can never take the video is refused before the show starts, with nothing made.
TEST(VideoNames, GivenAFolderAMissingFolderOrAFifoThenTheRunIsRefusedBeforeTheShow) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    testing_support::ScratchDir dir("video");
    fs::create_directory(dir / "taken.mp4");
    // ffmpeg goes back into the file to finish the container: a FIFO cannot take it.
    ASSERT_EQ(::mkfifo((dir / "pipe.mkv").c_str(), 0600), 0);
    for (const char* name : {"taken.mp4", "missing/show.mp4", "pipe.mkv"}) {
        const Outcome run = Shell(dir.Path(), Titleshow(name));
        EXPECT_EQ(run.exitCode, 2) << name << ": " << run.output;
        EXPECT_NE(run.output.find(name), std::string::npos) << run.output;
        EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"pipe.mkv", "taken.mp4"})) << name;
    }
}

// When ffmpeg fails, the earlier file of that name is as it was, ffmpeg's temporary is gone,
// and the message names the video and gives the line where ffmpeg says why, in the user's own
// file name: not the summary ffmpeg ends with.
struct FailureCase {
    const char* name;
    const char* says;    // what the stand-in for ffmpeg prints on its stderr, $out its output
    const char* path;    // folders before its own on the PATH
    const char* reason;  // what the message gives after "ffmpeg could not make show.mkv: "
};

class VideoFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(VideoFailure, GivenFfmpegFailsThenTheEarlierFileIsKeptAndTheReasonShown) {
    const FailureCase& c = GetParam();
    testing_support::ScratchDir dir("video");
    // A folder of ffmpeg's name before it on the PATH is passed over, as the shell does.
    fs::create_directories(dir / "early/ffmpeg");
    // Takes the place of ffmpeg: reads a little, writes into its output and gives up, as ffmpeg
    // does when the disk is full.
    testing_support::WriteFakeFfmpeg(dir / "bin", std::string("for a; do out=$a; done\n"
                                                              "head -c 1000 <&3 >/dev/null\n"
                                                              "echo partial > \"${out#file:}\"\n") +
                                                      c.says + "\nexit 1");
    dir.Write("show.mkv", "the earlier video");
    const Outcome run = Shell(dir.Path(), std::string("env PATH=\"") + c.path +
                                              "$PWD/bin:$PATH\" " + Titleshow("show.mkv"));
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find(std::string("ffmpeg could not make show.mkv: ") + c.reason + "\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find(".part"), std::string::npos)
        << "an internal name shows: " << run.output;
    EXPECT_EQ(testing_support::ReadFile(dir / "show.mkv"), "the earlier video");
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"bin", "early", "show.mkv"}));
}

INSTANTIATE_TEST_SUITE_P(
    Messages, VideoFailure,
    testing::Values(
        FailureCase{"OneLine", "echo \"$out: No space left on device\" >&2", "",
                    "show.mkv: No space left on device"},
        FailureCase{"TheCauseBeforeASummary",
                    "echo '[matroska @ 0x55db9dbf4180] muxer does not support non seekable "
                    "output' >&2\n"
                    "echo 'Could not write header for output file #0 (incorrect codec parameters "
                    "?): Invalid argument' >&2\n"
                    "echo 'Error initializing output stream 0:1 -- ' >&2",
                    "", "matroska: muxer does not support non seekable output"},
        FailureCase{"AFolderNamedFfmpegEarlierOnThePath",
                    "echo \"$out: No space left on device\" >&2",
                    "$PWD/early:", "show.mkv: No space left on device"}),
    [](const auto& p) { return std::string(p.param.name); });

// Without ffmpeg on the PATH the run is refused before the show, saying what is missing.
TEST(NoFfmpeg, GivenNoFfmpegThenTheRunStopsWithAClearError) {
    const testing_support::ScratchDir dir("video");
    const Outcome o = Shell(dir.Path(), "PATH=/nonexistent " + Titleshow("out.mkv"));
    EXPECT_EQ(o.exitCode, 2) << o.output;
    EXPECT_NE(o.output.find("ffmpeg"), std::string::npos) << o.output;
    EXPECT_TRUE(Names(dir.Path()).empty());
}

}  // namespace
}  // namespace ts
