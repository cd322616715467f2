// SIGINT and SIGTERM as events: blocked for every thread and read from a descriptor when the
// front end looks for its other events, so that no handler runs in the middle of the show.
#pragma once

#include <signal.h>

namespace ts {

class SignalWatch {
  public:
    // Make it before any other thread starts (SDL's), so that they inherit the blocked set.
    SignalWatch();
    ~SignalWatch();
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    // The next signal that came, or 0.
    int Take();

  private:
    sigset_t set_{};
    sigset_t old_{};
    int fd_ = -1;
};

}  // namespace ts
