// SIGINT, SIGTERM and SIGHUP as events: blocked for every thread and read from a descriptor when
// the front end looks for its other events, so that no handler runs in the middle of the show.
// A signal that was ignored when the program started (nohup, a shell's trap '' INT) stays
// ignored: it is not watched.
#pragma once

#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "io/file_output.h"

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
    int Descriptor() const { return fd_; }

  private:
    sigset_t set_{};
    sigset_t old_{};
    int fd_ = -1;
};

// The signals of a run with no event loop of its own (headless), heard by a thread of their own
// so that they count even while the run waits on a write to a pipe: the first is kept for the
// run to take at its next retrace and end there with its captures finished; a second ends the
// process at once with exit code 128 + the signal, after removing the run's temporary files.
class InterruptWatch {
  public:
    explicit InterruptWatch(SignalWatch& signals);
    // Stops the thread.
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    // Starts listening; `temporaries` are removed if a second signal comes. While `committing`
    // is true (the files are taking their names, each with the one it replaces set aside) a
    // second signal waits for it to end, so that the files are all put in place or none.
    void Start(std::vector<TemporaryFile> temporaries,
               const std::atomic<bool>* committing = nullptr);
    // The first signal, once it has come; else 0.
    int First() const { return first_.load(); }

  private:
    void Listen();

    SignalWatch& signals_;
    std::vector<TemporaryFile> temporaries_;
    const std::atomic<bool>* committing_ = nullptr;
    std::atomic<int> first_{0};
    std::chrono::steady_clock::time_point firstAt_;  // the listening thread's own
    int stop_ = -1;                                  // an eventfd that ends the thread
    std::thread thread_;
};

}  // namespace ts
