// The headless run's progress line: on a terminal, for a run longer than two seconds, with the
// total and the time left when the end is known, and never into a file or a pipe.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "app/command_line.h"
#include "app/headless.h"
#include "tests/support/child_process.h"

namespace ts {
namespace {

// Runs `command` through the shell; what it wrote on both streams.
std::string Output(const std::string& command) {
    return testing_support::RunShell(command + " 2>&1").output;
}

// A run of a virtual day, which no host finishes in seconds, ended by SIGTERM after four
// seconds of the host's clock: longer than the two after which the line shows, however fast or
// slow the machine. The shell's `wait` hands on the run's exit code.
std::string LongRunStoppedAfterFourSeconds() {
    return TITLESHOW_BINARY_DIR
        "/titleshow --headless --clock 12:00:00.00 --wav /dev/null --seconds 86400 & "
        "p=$!; sleep 4; kill -TERM $p; wait $p";
}

std::string ShortRun() {
    return TITLESHOW_BINARY_DIR "/titleshow --headless --clock 12:00:00.00 --seconds 1";
}

// `script` gives the program a terminal for its standard streams.
std::string OnTerminal(const std::string& command) {
    return "script -qec '" + command + "' /dev/null";
}

TEST(Progress, GivenALongRunOnATerminalThenOneLineShowsTheTimeTheTotalTheSpeedAndTimeLeft) {
    if (std::system("command -v script >/dev/null") != 0) GTEST_SKIP() << "no script(1)";
    const std::string out = Output(OnTerminal(LongRunStoppedAfterFourSeconds()));
    EXPECT_NE(out.find("\rtitleshow: "), std::string::npos) << out;
    EXPECT_NE(out.find(" of 86400 s of virtual time, "), std::string::npos) << out;
    EXPECT_NE(out.find(" times real time, "), std::string::npos) << out;
    EXPECT_NE(out.find(" min left"), std::string::npos) << out;
    // The line is cleared for the message that ends the run, which stands alone.
    EXPECT_NE(out.find("\rtitleshow: interrupted at "), std::string::npos) << out;
}

TEST(Progress, GivenAPipeOrAShortRunThenNoProgressIsShown) {
    if (std::system("command -v script >/dev/null") != 0) GTEST_SKIP() << "no script(1)";
    const std::string piped = Output("sh -c '" + LongRunStoppedAfterFourSeconds() + "'");
    EXPECT_EQ(piped.find('\r'), std::string::npos) << piped;
    EXPECT_EQ(piped.find("virtual time,"), std::string::npos) << piped;
    EXPECT_NE(piped.find("titleshow: interrupted at "), std::string::npos) << piped;
    const std::string brief = Output(OnTerminal(ShortRun()));
    EXPECT_EQ(brief.find("virtual time,"), std::string::npos) << brief;
    EXPECT_NE(brief.find("titleshow: stopped at 1 s"), std::string::npos) << brief;
}

TEST(Progress, GivenTheOptionsThenTheEndIsTheSecondsOrAnEarlierEsc) {
    struct Case {
        std::vector<std::string> args;
        std::optional<double> end;
    };
    const Case cases[] = {
        {{}, std::nullopt},
        {{"--keys", "p@3"}, std::nullopt},
        {{"--seconds", "60"}, 60},
        {{"--keys", "p@1,esc@20,esc@10"}, 10},
        {{"--keys", "esc@20", "--seconds", "15"}, 15},
        {{"--keys", "esc@20", "--seconds", "25"}, 20},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto options = ParseOptions(c.args, error);
        ASSERT_TRUE(options) << error;
        EXPECT_EQ(KnownEnd(*options), c.end) << testing::PrintToString(c.args);
    }
}

TEST(Progress, GivenAKnownEndThenTheLineSaysTheTotalAndTheHostsTimeLeft) {
    struct Case {
        double now, wall;
        std::optional<double> end;
        const char* line;
    };
    const Case cases[] = {
        {80, 2, std::nullopt, "titleshow: 80 s of virtual time, 40.0 times real time"},
        {80, 2, 120, "titleshow: 80 of 120 s of virtual time, 40.0 times real time, 1 s left"},
        {40, 2, 3640, "titleshow: 40 of 3640 s of virtual time, 20.0 times real time, 3 min left"},
        // Past a scripted Esc, the show's fade: nothing left to wait for.
        {10.5, 1, 10, "titleshow: 10 of 10 s of virtual time, 10.5 times real time, 0 s left"},
    };
    for (const auto& c : cases) EXPECT_EQ(ProgressLine(c.now, c.wall, c.end), c.line);
}

}  // namespace
}  // namespace ts
