// The window front end where no window can be had, and the video it records.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"

namespace ts {
namespace {

// Runs titleshow with `env` (NAME=VALUE, or NAME= to unset) and `args`; returns the exit code and
// stderr.
std::pair<int, std::string> Titleshow(const std::vector<std::string>& env,
                                      const std::vector<std::string>& args) {
    testing_support::Launch launch{{testing_support::TitleshowProgram()}, env, {}};
    launch.args.insert(launch.args.end(), args.begin(), args.end());
    const auto o = testing_support::RunToEnd(launch);
    return {o.exitCode, o.err};
}

TEST(WindowFrontEnd, GivenNoDisplayWhenTheWindowIsAskedForThenOneLineNamesHeadlessAndExitIs2) {
    const auto [code, err] =
        Titleshow({"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="}, {"--keys", "esc@1"});
    EXPECT_EQ(code, 2) << err;
    EXPECT_NE(err.find("--headless"), std::string::npos) << err;
    // One line of ours (the display libraries may add their own complaints).
    size_t lines = 0;
    for (size_t at = err.find("titleshow:"); at != std::string::npos;
         at = err.find("titleshow:", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << err;
}

TEST(WindowFrontEnd, GivenNoFfmpegWhenAVideoIsAskedForThenTheRunStopsWithAClearError) {
    const auto [code, err] =
        Titleshow({"PATH=/nonexistent"}, {"--headless", "--keys", "esc@1", "--video", "out.mkv"});
    EXPECT_EQ(code, 2) << err;
    EXPECT_NE(err.find("ffmpeg"), std::string::npos) << err;
}

TEST(VideoCapture, GivenFfmpegWhenAVideoIsRecordedThenItHasEveryRetraceAndTheSound) {
    if (std::system("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") != 0)
        GTEST_SKIP() << "ffmpeg is not installed";
    const testing_support::ScratchDir dir("video");
    const std::string file = (dir / "video.mkv").string();
    const auto [code, err] =
        Titleshow({}, {"--headless", "--dir", TITLESHOW_SOURCE_DIR "/resources", "--clock",
                       "12:00:00.00", "--seconds", "2", "--video", file});
    EXPECT_EQ(code, 0) << err;  // the 2 s asked for
    const std::string out = testing_support::RunShell(
                                "ffprobe -v error -count_frames -show_entries "
                                "stream=codec_type,width,height,nb_read_frames -of csv=p=0 " +
                                file)
                                .output;
    std::remove(file.c_str());
    // The retraces of 0 to 2 s at 70 a second, both ends included; 1600 x 1200; and the sound.
    EXPECT_NE(out.find("video,1600,1200,141"), std::string::npos) << out;
    EXPECT_NE(out.find("audio"), std::string::npos) << out;
}

}  // namespace
}  // namespace ts
