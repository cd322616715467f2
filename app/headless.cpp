// The headless front end: no window, no sound device, no pace; a run that nothing ends stops
// after kDefaultHeadlessSeconds, and a signal ends it where it is.
#include "app/headless.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "io/messages.h"
#include "io/signal_watch.h"

namespace ts {
namespace {

using WallClock = std::chrono::steady_clock;

// The first SIGINT, SIGTERM or SIGHUP ends the run at the virtual time it has reached, with every
// capture finished as a file of what was made; a second ends it at once. A run that takes longer
// than two seconds shows how far it has come on one line of the terminal, when stderr is one.
class Headless final : public FrontEnd {
  public:
    Headless(SignalWatch& signals, bool stats)
        : interrupts_(signals), progress_(::isatty(STDERR_FILENO) == 1), stats_(stats) {}

    void Pace(Cycles) override {
        if (!progress_) return;
        const auto now = WallClock::now();
        if (now < nextProgress_) return;
        if (nextProgress_ == WallClock::time_point{}) {
            nextProgress_ = start_ + std::chrono::seconds(2);
            return;
        }
        nextProgress_ = now + std::chrono::milliseconds(500);
        const double wall = std::chrono::duration<double>(now - start_).count();
        const std::string line =
            ProgressLine(runner_->Seconds(), wall, KnownEnd(runner_->options()));
        // Padded over what a longer line before it left.
        width_ = std::max(width_, line.size());
        std::fprintf(stderr, "\r%-*s", int(width_), line.c_str());
        std::fflush(stderr);
    }

    void Finish(const Frame&) override {
        // The line gives way to what follows.
        if (width_) std::fprintf(stderr, "\r%*s\r", int(width_), "");
        width_ = 0;
    }

    std::optional<double> DefaultSeconds() const override { return kDefaultHeadlessSeconds; }
    bool WantsFrames() const override { return false; }

    bool Ready(std::string& error) const { return interrupts_.Ready(error); }

    bool Open(Runner& runner, std::string&) override {
        runner_ = &runner;
        interrupts_.Start(runner.Capture().Temporaries(), &runner.Capture().Committing());
        // A stream whose reader takes nothing holds the run only until a signal comes.
        runner.Capture().SetKeepWaiting([this] { return interrupts_.First() == 0; });
        return true;
    }

    void PollInput(Cycles) override {
        if (interrupted_) return;
        if (const int signo = interrupts_.First()) {
            interrupted_ = true;
            runner_->StopNow(signo);
        }
    }

    void Report() override {
        if (interrupted_) SayFormatted("interrupted at %.3f s", runner_->Seconds());
        if (stats_) runner_->ReportClamping();
    }

  private:
    InterruptWatch interrupts_;
    Runner* runner_ = nullptr;
    bool interrupted_ = false;
    bool progress_;
    size_t width_ = 0;  // of the progress line on the terminal; 0 while none is shown
    bool stats_;
    WallClock::time_point start_ = WallClock::now();
    WallClock::time_point nextProgress_{};
};

}  // namespace

std::optional<double> KnownEnd(const Options& options) {
    std::optional<double> end = options.seconds;
    for (const auto& key : options.keys)
        if (key.name == "esc" && (!end || key.at < *end)) end = key.at;
    return end;
}

std::string ProgressLine(double now, double wall, std::optional<double> end) {
    const double speed = wall > 0 ? now / wall : 0;
    char line[160];
    if (!end || speed <= 0) {
        std::snprintf(line, sizeof line, "%.0f s of virtual time, %.1f times real time", now,
                      speed);
        return ProgramMessage(line);
    }
    const double left = std::ceil(std::max(0.0, *end - now) / speed);
    char leftText[32];
    if (left < 120) {
        std::snprintf(leftText, sizeof leftText, "%.0f s", left);
    } else {
        std::snprintf(leftText, sizeof leftText, "%.0f min", std::ceil(left / 60));
    }
    std::snprintf(line, sizeof line,
                  "%.0f of %.0f s of virtual time, %.1f times real time, %s left",
                  std::min(now, *end), *end, speed, leftText);
    return ProgramMessage(line);
}

int RunHeadless(const Options& options) {
    SignalWatch signals;
    Headless headless(signals, options.stats);
    // A run that no signal could end would leave its temporary files to the second one, which
    // would kill it: such a run is not started.
    if (std::string error; !headless.Ready(error)) {
        Say(error);
        return 2;
    }
    Runner runner(options, headless);
    return runner.Run();
}

}  // namespace ts
