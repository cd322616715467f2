// The headless run's progress line: on a terminal, for a run longer than two seconds, and never
// into a file or a pipe.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "tests/support/child_process.h"

namespace ts {
namespace {

// Runs `command` through the shell; what it wrote on both streams.
std::string Output(const std::string& command) {
    return testing_support::RunShell(command + " 2>&1").output;
}

// A run of `seconds` virtual seconds with its sound rendered (about 40 times faster than real
// time), so that 120 s take about three seconds.
std::string HeadlessRun(int seconds) {
    return TITLESHOW_BINARY_DIR
           "/titleshow --headless --clock 12:00:00.00 --wav /dev/null "
           "--seconds " +
           std::to_string(seconds);
}

// `script` gives the program a terminal for its standard streams.
std::string OnTerminal(const std::string& command) {
    return "script -qec '" + command + "' /dev/null";
}

TEST(Progress, GivenALongRunOnATerminalThenOneLineShowsTheVirtualTimeAndTheSpeed) {
    if (std::system("command -v script >/dev/null") != 0) GTEST_SKIP() << "no script(1)";
    const std::string out = Output(OnTerminal(HeadlessRun(120)));
    EXPECT_NE(out.find("\rtitleshow: "), std::string::npos) << out;
    EXPECT_NE(out.find(" s of virtual time, "), std::string::npos) << out;
    EXPECT_NE(out.find(" times real time"), std::string::npos) << out;
    // The line is cleared for the message that ends the run, which stands alone.
    EXPECT_NE(out.find("\rtitleshow: stopped after 120 virtual seconds"), std::string::npos) << out;
}

TEST(Progress, GivenAPipeOrAShortRunThenNoProgressIsShown) {
    if (std::system("command -v script >/dev/null") != 0) GTEST_SKIP() << "no script(1)";
    const std::string piped = Output(HeadlessRun(120));
    EXPECT_EQ(piped.find('\r'), std::string::npos) << piped;
    EXPECT_EQ(piped.find("virtual time,"), std::string::npos) << piped;
    EXPECT_NE(piped.find("titleshow: stopped after 120"), std::string::npos) << piped;
    const std::string brief = Output(OnTerminal(HeadlessRun(1)));
    EXPECT_EQ(brief.find("virtual time,"), std::string::npos) << brief;
    EXPECT_NE(brief.find("titleshow: stopped after 1 "), std::string::npos) << brief;
}

}  // namespace
}  // namespace ts
