// The signal watch, on a signalfd.
#include "io/signal_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

namespace ts {

SignalWatch::SignalWatch() {
    sigemptyset(&set_);
    for (const int signo : {SIGINT, SIGTERM, SIGHUP}) {
        // A blocked signal is read from the descriptor whatever its disposition, so one the
        // program was started with ignored is left out of the set.
        struct sigaction now {};
        if (::sigaction(signo, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
        sigaddset(&set_, signo);
    }
    pthread_sigmask(SIG_BLOCK, &set_, &old_);
    fd_ = signalfd(-1, &set_, SFD_NONBLOCK | SFD_CLOEXEC);
}

SignalWatch::~SignalWatch() {
    if (fd_ >= 0) ::close(fd_);
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

int SignalWatch::Take() {
    if (fd_ < 0) return 0;
    signalfd_siginfo info{};
    if (::read(fd_, &info, sizeof info) != ssize_t(sizeof info)) return 0;
    return int(info.ssi_signo);
}

InterruptWatch::InterruptWatch(SignalWatch& signals) : signals_(signals) {}

InterruptWatch::~InterruptWatch() {
    if (thread_.joinable()) {
        const uint64_t one = 1;
        if (::write(stop_, &one, sizeof one) == ssize_t(sizeof one)) {
            thread_.join();
        } else {
            thread_.detach();
        }
    }
    if (stop_ >= 0) ::close(stop_);
}

void InterruptWatch::Start(std::vector<TemporaryFile> temporaries,
                           const std::atomic<bool>* committing) {
    committing_ = committing;
    if (thread_.joinable() || signals_.Descriptor() < 0) return;
    stop_ = ::eventfd(0, EFD_CLOEXEC);
    if (stop_ < 0) return;
    temporaries_ = std::move(temporaries);
    thread_ = std::thread([this] { Listen(); });
}

void InterruptWatch::Listen() {
    pollfd fds[2] = {{signals_.Descriptor(), POLLIN, 0}, {stop_, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        const int signo = signals_.Take();
        if (signo == 0) continue;
        const auto now = std::chrono::steady_clock::now();
        int none = 0;
        if (first_.compare_exchange_strong(none, signo)) {
            firstAt_ = now;
            continue;
        }
        // One request can come twice at once: `timeout` and a terminal's Ctrl+C signal both the
        // process and its process group. The same signal within 100 ms is that one again.
        if (signo == first_.load() && now - firstAt_ < std::chrono::milliseconds(100)) continue;
        // The second: nothing more is finished, nothing half-made is left. Renames under way
        // take a moment (renames and the folders' flush, no writing) and are let end.
        while (committing_ && committing_->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (const auto& file : temporaries_) ::unlinkat(file.folder, file.name.c_str(), 0);
        ::_exit(128 + signo);
    }
}

}  // namespace ts
