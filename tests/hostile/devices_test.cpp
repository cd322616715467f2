// Failing devices and signals, through the titleshow program itself: outputs that cannot be
// written, no display, no audio device, SIGINT and SIGTERM in the window.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"

namespace ts {
namespace {

namespace fs = std::filesystem;

using testing_support::Outcome;

struct Launch {
    std::vector<std::string> args;
    std::vector<std::string> env;  // NAME=VALUE set for the child; NAME= with no value unsets
    std::vector<std::pair<double, int>> signals;  // seconds after start, signal
    double timeout = 60;
};

// Runs titleshow in `dir` and waits for it, sending the signals on the way.
Outcome RunProgram(const Launch& l, const fs::path& dir) {
    testing_support::Launch launch{{testing_support::TitleshowProgram()}, l.env, dir};
    launch.args.insert(launch.args.end(), l.args.begin(), l.args.end());
    return testing_support::RunToEnd(launch, l.timeout, l.signals);
}

size_t Lines(const std::string& s) {
    size_t n = 0;
    for (char c : s) n += c == '\n';
    return n;
}

// ---- Outputs that cannot be written --------------------------------------------------------

struct OutputCase {
    const char* name;
    std::vector<std::string> option;  // the option and its value; DIR stands for the directory
    bool atStart;                     // refused before the show starts (exit 2)
};

class UnwritableOutput : public ::testing::TestWithParam<OutputCase> {};

// A path that cannot be created is refused before the show starts with exit code 2; a write
// error during the run (the device is full) is reported at the end with a nonzero exit code.
// Neither ends silently.
TEST_P(UnwritableOutput, GivenTheOutputWhenTheShowRunsThenTheFailureIsReportedWithItsExitCode) {
    const OutputCase& c = GetParam();
    const testing_support::ScratchDir dir("devices");
    Launch l;
    l.args = {"--headless", "--keys", "esc@1", "--seconds", "20", "--clock", "12:00:00.00"};
    for (std::string a : c.option) {
        if (const auto at = a.find("DIR"); at != std::string::npos)
            a.replace(at, 3, dir.Path().string());
        l.args.push_back(a);
    }
    fs::create_directory(dir / "adir");
    const Outcome o = RunProgram(l, dir);
    if (c.atStart) {
        EXPECT_EQ(o.exitCode, 2) << o.err;
        EXPECT_EQ(Lines(o.err), 1u) << o.err;
    } else {
        EXPECT_NE(o.exitCode, 0) << o.err;
        EXPECT_NE(o.exitCode, -1) << "did not end";
    }
    EXPECT_NE(o.err.find("/"), std::string::npos) << "the error names no file: " << o.err;
    EXPECT_EQ(o.signal, 0);
    fs::remove_all(dir);
}

// A picture on a full device is the case of Outputs.GivenAPictureThatCannotBeWrittenWhenTheRunEnds
// (outputs_test.cpp), which checks the files beside it as well.
INSTANTIATE_TEST_SUITE_P(
    Outputs, UnwritableOutput,
    ::testing::Values(OutputCase{"WavInAMissingDirectory", {"--wav", "DIR/missing/out.wav"}, true},
                      OutputCase{"WavOnADirectory", {"--wav", "DIR/adir"}, true},
                      OutputCase{"WavOnAFullDevice", {"--wav", "/dev/full"}, false},
                      OutputCase{"VgmInAMissingDirectory", {"--vgm", "DIR/missing/out.vgm"}, true},
                      OutputCase{"VgmOnADirectory", {"--vgm", "DIR/adir"}, true},
                      OutputCase{"VgmOnAFullDevice", {"--vgm", "/dev/full"}, false},
                      OutputCase{
                          "PngInAMissingDirectory", {"--png-at", "0.5:DIR/missing/out.png"}, true},
                      OutputCase{"PngOnADirectory", {"--png-at", "0.5:DIR/adir"}, true}),
    [](const auto& p) { return std::string(p.param.name); });

// The show's directory must be one: a missing one would quietly give the built-in bank.
TEST(ShowDirectory, GivenADirectoryThatIsNotThereWhenStartedThenOneLineSaysSoAndTheExitIs2) {
    const testing_support::ScratchDir dir("devices");
    for (const std::string& bad : {(dir / "missing").string(), (dir / "afile").string()}) {
        std::ofstream(dir / "afile") << "x";
        Launch l;
        l.args = {"--headless", "--keys", "esc@1", "--dir", bad};
        const Outcome o = RunProgram(l, dir);
        EXPECT_EQ(o.exitCode, 2) << o.err;
        EXPECT_EQ(Lines(o.err), 1u) << o.err;
        EXPECT_NE(o.err.find(bad), std::string::npos) << o.err;
    }
    fs::remove_all(dir);
}

// ---- The window's devices and signals -----------------------------------------------------

// The window front end with SDL's dummy video driver (a window nobody sees) and the given audio
// driver. Skips when this build has no window front end.
Launch Window(const std::string& audioDriver, std::vector<std::pair<double, int>> signals = {}) {
    Launch l{{"--clock", "12:00:00.00"},
             {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=" + audioDriver},
             std::move(signals),
             30};
    return l;
}

bool NoWindowFrontEnd(const Outcome& o) {
    return o.err.find("not built") != std::string::npos;
}

// No display at all: one line that names --headless, exit code 2, with or without the session's
// runtime directory (without one, the Wayland client library would print a line of its own if
// SDL went looking for a display).
TEST(NoDisplay, GivenNoDisplayWhenTheWindowIsAskedForThenOneLineNamesHeadlessAndTheExitIs2) {
    const testing_support::ScratchDir dir("devices");
    // Short, for the socket names the client library would make there.
    const testing_support::ScratchDir runtimeDir("rt");
    const std::string runtime = runtimeDir.Path().string();
    for (const char* driver : {"SDL_VIDEODRIVER=nosuchdriver", "SDL_VIDEODRIVER="}) {
        Launch l;
        l.env = {driver, "DISPLAY=", "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR=" + runtime};
        l.timeout = 20;
        const Outcome o = RunProgram(l, dir);
        EXPECT_EQ(o.exitCode, 2) << driver << ": " << o.err;
        EXPECT_EQ(Lines(o.err), 1u) << driver << ": " << o.err;
        EXPECT_NE(o.err.find("--headless"), std::string::npos) << driver << ": " << o.err;
    }
    Launch bare;
    bare.env = {"SDL_VIDEODRIVER=", "DISPLAY=", "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR="};
    bare.timeout = 20;
    const Outcome o = RunProgram(bare, dir);
    EXPECT_EQ(o.exitCode, 2) << o.err;
    EXPECT_EQ(Lines(o.err), 1u) << o.err;
    fs::remove_all(dir);
}

// No audio device: the show runs, silent, with one warning; SIGTERM then ends it as Esc does.
TEST(NoAudioDevice, GivenNoAudioDeviceWhenTheWindowRunsThenItWarnsOnceAndRuns) {
    const testing_support::ScratchDir dir("devices");
    const Outcome o = RunProgram(Window("nosuchdriver", {{2.0, SIGTERM}}), dir);
    if (NoWindowFrontEnd(o)) GTEST_SKIP() << "no window front end in this build";
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(Lines(o.err), 1u) << o.err;
    EXPECT_GE(o.seconds, 2.0) << "the show did not run";
    fs::remove_all(dir);
}

// ALSA with no device (its configuration empty, whatever the machine has) fails the open with
// a line of its own for each step unless told otherwise: only the program's one line shows.
TEST(NoAudioDevice, GivenAlsaWithNoDeviceWhenTheWindowRunsThenOnlyTheProgramsLineIsPrinted) {
    const testing_support::ScratchDir dir("devices");
    Launch l = Window("alsa", {{2.0, SIGTERM}});
    l.env.push_back("ALSA_CONFIG_PATH=/dev/null");
    const Outcome o = RunProgram(l, dir);
    if (NoWindowFrontEnd(o)) GTEST_SKIP() << "no window front end in this build";
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.err.find("ALSA lib"), std::string::npos) << o.err;
    EXPECT_EQ(Lines(o.err), 1u) << o.err;
    EXPECT_NE(o.err.find("titleshow: no sound device"), std::string::npos) << o.err;
}

// An X display named that is not there: one line of the program's, and none of the Wayland
// library's about the session's runtime folder.
TEST(NoDisplay, GivenAnXDisplayThatIsNotThereThenOneLineNamesHeadlessAndTheExitIs2) {
    const testing_support::ScratchDir dir("devices");
    Launch l;
    // D-Bus, which SDL's X11 driver starts, keeps an allocation to the end; the leak check of
    // the program's own code is the headless tests'.
    l.env = {"SDL_VIDEODRIVER=", "DISPLAY=:987",
             "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR=", "ASAN_OPTIONS=detect_leaks=0"};
    l.timeout = 20;
    const Outcome o = RunProgram(l, dir);
    EXPECT_EQ(o.exitCode, 2) << o.err;
    EXPECT_EQ(Lines(o.err), 1u) << o.err;
    EXPECT_NE(o.err.find("--headless"), std::string::npos) << o.err;
}

// SIGINT or SIGTERM is Esc: the show's own shutdown with its fade, and exit code 0.
TEST(Signals, GivenOneSignalWhenTheWindowRunsThenTheShowShutsDownAsOnEsc) {
    for (const int sig : {SIGINT, SIGTERM}) {
        const testing_support::ScratchDir dir("devices");
        const Outcome o = RunProgram(Window("dummy", {{2.0, sig}}), dir);
        if (NoWindowFrontEnd(o)) GTEST_SKIP() << "no window front end in this build";
        EXPECT_EQ(o.exitCode, 0) << strsignal(sig) << ": " << o.err;
        EXPECT_EQ(o.signal, 0) << strsignal(sig);
        // The fade to black takes a noticeable moment after the signal, and the show ends
        // well within seconds of it (the start-up before the signal, slow on a loaded machine,
        // is not the shutdown's).
        EXPECT_GE(o.signalled, 2.0) << strsignal(sig);
        EXPECT_GT(o.seconds - o.signalled, 0.1) << strsignal(sig);
        EXPECT_LT(o.seconds - o.signalled, 8.0) << strsignal(sig);
        fs::remove_all(dir);
    }
}

// A second signal during the shutdown ends the program at once.
TEST(Signals, GivenASecondSignalDuringTheShutdownWhenItArrivesThenTheProgramEndsAtOnce) {
    const testing_support::ScratchDir dir("devices");
    const Outcome o = RunProgram(Window("dummy", {{2.0, SIGINT}, {2.05, SIGINT}}), dir);
    if (NoWindowFrontEnd(o)) GTEST_SKIP() << "no window front end in this build";
    EXPECT_NE(o.exitCode, -1) << "did not end";
    // From the second signal, sent 50 ms after the first once the first was taken.
    EXPECT_GE(o.lastSignalled - o.signalled, 0.05) << o.err;
    EXPECT_LT(o.seconds - o.lastSignalled, 0.55) << o.err;
    fs::remove_all(dir);
}

}  // namespace
}  // namespace ts
