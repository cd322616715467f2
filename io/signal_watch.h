// The signals that end a run (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2 and SIGALRM) as
// events: blocked for every thread and read from a descriptor when the front end looks for its
// other events, so that no handler runs in the middle of the show and every one of them ends the
// run with its files finished. A signal that was ignored when the program started (nohup, a
// shell's trap '' INT) stays ignored: it is not watched.
#pragma once

#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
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

    // False with one sentence when the signals cannot be watched (no descriptor is free): a
    // run that went on would not hear them, and is not started.
    bool Ready(std::string& error) const;
    // The next signal that came, or 0.
    int Take();
    int Descriptor() const { return fd_; }
    // The signals watched, for a program started that must not be ended by them.
    const sigset_t& Watched() const { return set_; }

  private:
    sigset_t set_{};
    sigset_t old_{};
    int fd_ = -1;
    int error_ = 0;
};

// A file larger than the limit the user set (ulimit -f) is a write that fails with "File too
// large", reported as any other failed write, not a process killed with its temporaries left.
void IgnoreFileSizeLimitSignal();

// The signals of a run with no event loop of its own (headless), heard by a thread of their own
// so that they count even while the run waits on a write to a pipe: the first is kept for the
// run to take at its next retrace and end there with its captures finished; a second ends the
// process at once with exit code 128 + the signal, after removing the run's temporary files.
class InterruptWatch {
  public:
    // Starts listening at once, before any output is opened, so that neither its descriptor nor
    // its thread can be kept from it by the outputs'.
    // With `firstEnds`, for a command that has nothing to finish (a dump), the first signal
    // does what a second does.
    explicit InterruptWatch(SignalWatch& signals, bool firstEnds = false);
    // Stops the thread.
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    // False with one sentence when the signals are not heard (see SignalWatch::Ready), or the
    // thread could not be started (no descriptor, or the user's limit of processes reached).
    bool Ready(std::string& error) const;
    // `temporaries` are removed if a second signal comes. While `committing` is true (the
    // files are taking their names, each with the one it replaces set aside) a second signal
    // waits for it to end, so that the files are all put in place or none.
    void Start(std::vector<TemporaryFile> temporaries,
               const std::atomic<bool>* committing = nullptr);
    // The first signal, once it has come; else 0.
    int First() const { return first_.load(); }

  private:
    void Listen();

    SignalWatch& signals_;
    std::mutex mutex_;  // over the two below, set by Start while the thread listens
    std::vector<TemporaryFile> temporaries_;
    const std::atomic<bool>* committing_ = nullptr;
    std::string problem_;  // why the thread is not listening; empty while it is
    const bool firstEnds_;
    std::atomic<int> first_{0};
    std::chrono::steady_clock::time_point firstAt_;  // the listening thread's own
    int stop_ = -1;                                  // an eventfd that ends the thread
    std::thread thread_;
};

}  // namespace ts
