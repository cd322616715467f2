// The window's ways out, on a real X display: closing it (once: the show's own shutdown, twice:
// at once) and SIGTERM / SIGINT. Skipped where no display is open; window_under_xvfb.sh runs it
// under Xvfb.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sound/audio_mix.h"
#include "tests/support/child_process.h"
#include "tests/support/slowdown.h"

// Xlib last: its macros (None, Bool, Status) would clash with the test framework's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;

// One titleshow process in a window, its stderr kept.
class Child : public ts::testing_support::ChildProcess {
  public:
    explicit Child(const std::vector<std::string>& extra) : ChildProcess(LaunchOf(extra)) {}
    pid_t pid() const { return Pid(); }

  private:
    static ts::testing_support::Launch LaunchOf(const std::vector<std::string>& extra) {
        ts::testing_support::Launch launch;
        launch.args = {std::getenv("TITLESHOW"),
                       "--dir",
                       std::getenv("TITLESHOW_RESOURCES"),
                       "--clock",
                       "12:00:00.00",
                       "--scale",
                       "1"};
        launch.args.insert(launch.args.end(), extra.begin(), extra.end());
        return launch;
    }
};

// A window can go away between the listing of the root's children and the look at its
// properties (the run's own window as it closes, above all): that request then fails with
// BadWindow, which Xlib's default handler would make the end of the test program. Such a window
// is not there; any other error is reported and fails the test.
int IgnoreVanishedWindows(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow) return 0;
    char text[256] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    ADD_FAILURE() << "X error: " << text << " (request " << int(error->request_code) << ")";
    return 0;
}

// Under the address sanitizer the program runs a few times slower, and on a loaded machine its
// pace lags behind the virtual clock through the fade (0.7 s behind at a load of 27 on 15 CPUs):
// the headroom of the bounds on how soon the window closes and the process ends is three times
// as much for that build only.
using ts::testing_support::kSlowdown;

class WindowOnDisplay : public testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("TITLESHOW") || !std::getenv("TITLESHOW_RESOURCES"))
            GTEST_SKIP() << "runs inside the test window_under_xvfb, on its X display (TITLESHOW "
                            "and TITLESHOW_RESOURCES are not set)";
        display_ = XOpenDisplay(nullptr);
        if (!display_) GTEST_SKIP() << "no X display (run under window_under_xvfb.sh)";
        XSetErrorHandler(IgnoreVanishedWindows);
    }
    void TearDown() override {
        if (display_) XCloseDisplay(display_);
    }

    // The top-level window whose _NET_WM_PID is `pid`.
    Window FindWindow(pid_t pid) {
        const Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", False);
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        Window found = 0;
        XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count);
        for (unsigned i = 0; i < count && !found; ++i) {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display_, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type,
                                   &format, &items, &after, &data) == Success &&
                data) {
                if (items == 1 && format == 32 &&
                    pid_t(*reinterpret_cast<unsigned long*>(data)) == pid)
                    found = children[i];
                XFree(data);
            }
        }
        if (children) XFree(children);
        return found;
    }

    // What a window manager sends when the user clicks the close button.
    void Close(Window window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, window, False, NoEventMask, &event);
        XFlush(display_);
    }

    // Waits until `pid` has no window, or until 10 s after `start`; returns when that was.
    std::chrono::steady_clock::time_point WhenWindowGone(
        pid_t pid, std::chrono::steady_clock::time_point start) {
        while (FindWindow(pid) != 0 && std::chrono::steady_clock::now() - start < 10s)
            std::this_thread::sleep_for(5ms);
        return std::chrono::steady_clock::now();
    }

    // A run held at 1 s, once its window is up.
    Window Paused(Child& run) {
        EXPECT_TRUE(run.WaitFor("paused at", 30s)) << run.Err();
        const Window w = FindWindow(run.pid());
        EXPECT_NE(w, 0u) << "no window with the run's process id";
        return w;
    }

    Display* display_ = nullptr;
};

TEST_F(WindowOnDisplay, GivenTheShowRunsWhenTheWindowIsClosedThenTheShowEndsItselfWithZero) {
    Child run({"--pause-at", "1"});
    const Window w = Paused(run);
    ASSERT_NE(w, 0u);
    const auto start = std::chrono::steady_clock::now();
    Close(w);
    EXPECT_EQ(run.Exit(30s), 0) << run.Err();
    // The show's own shutdown ran: the fade to black takes the better part of a second.
    EXPECT_GT(std::chrono::steady_clock::now() - start, 300ms);
}

TEST_F(WindowOnDisplay, GivenTheWindowWasClosedWhenItIsClosedAgainThenTheRunStopsAtOnce) {
    Child run({"--pause-at", "1"});
    const Window w = Paused(run);
    ASSERT_NE(w, 0u);
    Close(w);
    Close(w);
    EXPECT_EQ(run.Exit(10s), 0) << run.Err();
}

// From Esc (a close is Esc) the show fades to black and ends in 0.93 s of virtual time; the
// window closes as the program ends, while the chip's release tail plays on behind it, faded
// out, and the process ends within half a second of the window: the terminal comes back then.
TEST_F(WindowOnDisplay, GivenTheShowEndsThenTheTailFadesAndTheProcessEndsWithinHalfASecond) {
    Child run({"--pause-at", "1"});
    const Window w = Paused(run);
    ASSERT_NE(w, 0u);
    const auto start = std::chrono::steady_clock::now();
    Close(w);
    const auto gone = WhenWindowGone(run.pid(), start);
    ASSERT_LT(gone - start, 10s) << "the window never closed";
    ASSERT_EQ(run.Exit(0s), std::nullopt) << "no tail played behind the window: " << run.Err();
    while (!run.Exit(0s) && std::chrono::steady_clock::now() - gone < 10s)
        std::this_thread::sleep_for(2ms);
    EXPECT_EQ(run.Exit(0s), 0) << run.Err();
    EXPECT_LT(std::chrono::steady_clock::now() - gone, kSlowdown * 500ms)
        << "the process outlived the window";
}

// A signal while the tail plays behind the closed window ends the process at once.
TEST_F(WindowOnDisplay, GivenTheShowEndsThenTheWindowClosesAtOnceAndASignalInTheTailEndsIt) {
    Child run({"--pause-at", "1"});
    const Window w = Paused(run);
    ASSERT_NE(w, 0u);
    const auto start = std::chrono::steady_clock::now();
    Close(w);
    const auto closed = WhenWindowGone(run.pid(), start) - start;
    EXPECT_GT(closed, 800ms) << "the fade did not run";
    // The show ends 0.93 s after Esc and the window closes within 0.1-0.2 s of that on a quiet
    // machine. The bound leaves twice that for a loaded one (the program keeps pace with the
    // sound device, which falls behind there); a window kept open through the tail, about 2 s
    // of sound, is still far beyond it.
    EXPECT_LT(closed, 930ms + kSlowdown * 600ms) << "the window outlived the show";
    // The tail plays on behind the closed window, in real time whatever the load: a window that
    // had waited for the tail would leave a process that ends with it, not one still playing.
    std::this_thread::sleep_for(100ms);
    ASSERT_EQ(run.Exit(0s), std::nullopt) << "no tail played behind the window: " << run.Err();
    const auto signalled = std::chrono::steady_clock::now();
    ::kill(run.pid(), SIGTERM);
    EXPECT_EQ(run.Exit(5s), 128 + SIGTERM) << run.Err();
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, kSlowdown * 150ms);
}

TEST_F(WindowOnDisplay, GivenTheFadeRunsWhenTheWindowIsClosedAgainThenTheProcessEndsAtOnce) {
    Child run({"--pause-at", "1"});
    const Window w = Paused(run);
    ASSERT_NE(w, 0u);
    Close(w);
    std::this_thread::sleep_for(300ms);
    const auto again = std::chrono::steady_clock::now();
    Close(w);
    EXPECT_EQ(run.Exit(5s), 0) << run.Err();
    EXPECT_LT(std::chrono::steady_clock::now() - again, kSlowdown * 150ms);
}

TEST_F(WindowOnDisplay, GivenTheShowRunsWhenSigtermComesThenItEndsLikeAClosedWindow) {
    Child run({"--pause-at", "1"});
    ASSERT_NE(Paused(run), 0u);
    ::kill(run.pid(), SIGTERM);
    EXPECT_EQ(run.Exit(30s), 0) << run.Err();
}

TEST_F(WindowOnDisplay, GivenTheShowRunsWhenSigintComesTwiceThenTheRunStopsWithTheSignalsCode) {
    Child run({"--pause-at", "1"});
    ASSERT_NE(Paused(run), 0u);
    ::kill(run.pid(), SIGINT);
    std::this_thread::sleep_for(100ms);
    // Two interrupts both waiting would be one: the second comes once the first is taken.
    const auto start = std::chrono::steady_clock::now();
    while (run.Pending(SIGINT) && std::chrono::steady_clock::now() - start < 10s)
        std::this_thread::sleep_for(1ms);
    ::kill(run.pid(), SIGINT);
    EXPECT_EQ(run.Exit(10s), 128 + SIGINT) << run.Err();
}

TEST_F(WindowOnDisplay, GivenAStatsRunOfTwoSecondsThenTheAudioPositionFollowsTheVirtualClock) {
    Child run({"--seconds", "2", "--stats"});
    EXPECT_EQ(run.Exit(30s), 0) << run.Err();  // the length asked for
    const std::string err = run.Err();
    unsigned long long audio = 0, clock = 0;
    const auto at = err.find("audio position");
    ASSERT_NE(at, std::string::npos) << err;
    ASSERT_EQ(std::sscanf(err.c_str() + at, "audio position %llu frames, virtual clock %llu",
                          &audio, &clock),
              2)
        << err;
    EXPECT_EQ(clock, 96'000u);
    // The sound made stands the resampler's constant delay behind the clock; the window takes
    // it from its sound queue (the default buffer leaves room), so sound and picture are as
    // far apart as one frame at most.
    EXPECT_GE(clock - audio, ts::AudioMix::Delay());
    EXPECT_LE(clock - audio, ts::AudioMix::Delay() + 1);
    unsigned long long taken = 0;
    double offsetMs = -1;
    const auto offset = err.find("frames behind");
    ASSERT_NE(offset, std::string::npos) << err;
    const auto cut = err.find("the resampler's delay; ", offset);
    ASSERT_NE(cut, std::string::npos) << err;
    ASSERT_EQ(std::sscanf(err.c_str() + cut, "the resampler's delay; %llu frames", &taken), 1)
        << err;
    EXPECT_EQ(taken, ts::AudioMix::Delay());
    const auto av = err.find("A/V offset", cut);
    ASSERT_NE(av, std::string::npos) << err;
    ASSERT_EQ(std::sscanf(err.c_str() + av, "A/V offset %lf ms", &offsetMs), 1) << err;
    EXPECT_NEAR(offsetMs, double(clock - audio - taken) / 48.0, 0.01);
    EXPECT_LT(offsetMs, 0.03);
}

TEST_F(WindowOnDisplay, GivenAStatsRunThenEachPictureIsShownWithinARetraceOfItsSoundAtTheSpeaker) {
    Child run({"--seconds", "4", "--stats"});
    EXPECT_EQ(run.Exit(30s), 0) << run.Err();
    const std::string err = run.Err();
    const auto at = err.find("A/V offset at the speaker");
    ASSERT_NE(at, std::string::npos) << err;
    double median = 0, largest = 0;
    unsigned long long pictures = 0;
    ASSERT_EQ(std::sscanf(err.c_str() + at,
                          "A/V offset at the speaker: median %lf ms, largest %lf ms, over %llu",
                          &median, &largest, &pictures),
              3)
        << err;
    // The animation changes the picture at least ten times a second; all but the first few
    // (before the device starts) wait for their sound.
    EXPECT_GT(pictures, 30u) << err;
    // Within one retrace of the monitor's (14 ms) of its sound, every one of them.
    EXPECT_LT(std::abs(median), 14.0) << err;
    EXPECT_LT(std::abs(largest), 14.0) << err;
}

}  // namespace
