// The headless front end: no window, no sound device, no pace; a run that nothing ends stops
// after kDefaultHeadlessSeconds, and a signal ends it where it is.
#include "host/headless.h"

#include <cstdio>

#include "host/signal_watch.h"

namespace ts {
namespace {

// The first SIGINT, SIGTERM or SIGHUP ends the run at the virtual time it has reached, with every
// capture finished as a file of what was made; a second ends it at once.
class Headless final : public FrontEnd {
  public:
    explicit Headless(SignalWatch& signals) : interrupts_(signals) {}

    std::optional<double> DefaultSeconds() const override { return kDefaultHeadlessSeconds; }

    bool Open(Runner& runner, std::string&) override {
        runner_ = &runner;
        interrupts_.Start(runner.Capture().Temporaries());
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
        if (interrupted_)
            std::fprintf(stderr, "titleshow: interrupted at %.3f s\n",
                         runner_->Machine().Seconds());
    }

  private:
    InterruptWatch interrupts_;
    Runner* runner_ = nullptr;
    bool interrupted_ = false;
};

}  // namespace

int RunHeadless(const Options& options) {
    SignalWatch signals;
    Headless headless(signals);
    Runner runner(options, headless);
    return runner.Run();
}

}  // namespace ts
