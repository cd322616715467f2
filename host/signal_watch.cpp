// The signal watch, on a signalfd.
#include "host/signal_watch.h"

#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace ts {

SignalWatch::SignalWatch() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGINT);
    sigaddset(&set_, SIGTERM);
    // Blocked signals stay pending for the descriptor instead of ending the process; the previous
    // mask is kept for the destructor.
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
    // The descriptor is non-blocking, so with no signal pending the read fails at once and gives
    // 0.
    if (::read(fd_, &info, sizeof info) != ssize_t(sizeof info)) return 0;
    return int(info.ssi_signo);
}

}  // namespace ts
