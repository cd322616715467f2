// The headless front end: no window, no sound device, no pace; a run that nothing ends stops
// after kDefaultHeadlessSeconds.
#include "host/headless.h"

namespace ts {
namespace {

class Headless final : public FrontEnd {
  public:
    std::optional<double> DefaultSeconds() const override { return kDefaultHeadlessSeconds; }
};

}  // namespace

int RunHeadless(const Options& options) {
    Headless headless;
    Runner runner(options, headless);
    return runner.Run();
}

}  // namespace ts
