// The signal watch, on a signalfd.
#include "io/signal_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace ts {

SignalWatch::SignalWatch() {
    sigemptyset(&set_);
    for (const int signo : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM}) {
        // A blocked signal is read from the descriptor whatever its disposition, so one the
        // program was started with ignored is left out of the set.
        struct sigaction now {};
        if (::sigaction(signo, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
        sigaddset(&set_, signo);
    }
    pthread_sigmask(SIG_BLOCK, &set_, &old_);
    fd_ = signalfd(-1, &set_, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd_ < 0) error_ = errno;
}

bool SignalWatch::Ready(std::string& error) const {
    if (fd_ >= 0) return true;
    error = std::string(
                "cannot watch for signals, so a signal could not end the run with its "
                "files finished: ") +
            std::strerror(error_) + (error_ == EMFILE ? " (see ulimit -n)" : "");
    return false;
}

void IgnoreFileSizeLimitSignal() {
    std::signal(SIGXFSZ, SIG_IGN);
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

InterruptWatch::InterruptWatch(SignalWatch& signals, bool firstEnds)
    : signals_(signals), firstEnds_(firstEnds) {
    if (std::string why; !signals_.Ready(why)) {
        problem_ = why;
        return;
    }
    stop_ = ::eventfd(0, EFD_CLOEXEC);
    if (stop_ < 0) {
        problem_ = std::string("cannot listen for signals: ") + std::strerror(errno) +
                   (errno == EMFILE ? " (see ulimit -n)" : "");
        return;
    }
    try {
        thread_ = std::thread([this] { Listen(); });
    } catch (const std::system_error& e) {
        // At the user's limit of processes (ulimit -u) no thread can be started.
        problem_ = std::string("cannot start a thread to listen for signals: ") +
                   std::strerror(e.code().value()) +
                   (e.code().value() == EAGAIN ? " (see ulimit -u)" : "");
    }
}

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

bool InterruptWatch::Ready(std::string& error) const {
    if (problem_.empty()) return true;
    error = problem_;
    return false;
}

void InterruptWatch::Start(std::vector<TemporaryFile> temporaries,
                           const std::atomic<bool>* committing) {
    const std::lock_guard<std::mutex> lock(mutex_);
    committing_ = committing;
    temporaries_ = std::move(temporaries);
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
        if (!firstEnds_ && first_.compare_exchange_strong(none, signo)) {
            firstAt_ = now;
            continue;
        }
        // One request can come twice at once: `timeout` and a terminal's Ctrl+C signal both the
        // process and its process group. The same signal within 100 ms is that one again.
        if (signo == first_.load() && now - firstAt_ < std::chrono::milliseconds(100)) continue;
        // The second: nothing more is finished, nothing half-made is left. Renames under way
        // take a moment (renames and the folders' flush, no writing) and are let end.
        const std::lock_guard<std::mutex> lock(mutex_);
        while (committing_ && committing_->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (const auto& file : temporaries_) ::unlinkat(file.folder, file.name.c_str(), 0);
        ::_exit(128 + signo);
    }
}

}  // namespace ts
