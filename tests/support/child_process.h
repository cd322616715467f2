// A program run as a child process for a test: its arguments, environment and working folder
// chosen, its stderr kept in a file, its stdin and stdout on /dev/null; waited for with a time
// limit, signalled on the way, killed if it outlives the test. And a shell command run to its end
// for what it prints.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace ts::testing_support {

struct Launch {
    std::vector<std::string> args;  // the program first
    std::vector<std::string> env;   // NAME=VALUE set for the child; NAME= with no value unsets
    std::filesystem::path dir;      // its working folder; empty: the test's own
};

class ChildProcess {
  public:
    explicit ChildProcess(const Launch& launch) : errFile_(scratch_ / "stderr.txt") {
        // Everything the child needs is made before the fork: after it, only system calls.
        std::vector<std::string> args = launch.args;
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string dir = launch.dir.string();
        const std::string err = errFile_.string();
        std::vector<std::pair<std::string, std::string>> env;
        for (const auto& e : launch.env) {
            const auto eq = e.find('=');
            env.emplace_back(e.substr(0, eq), eq == std::string::npos ? "" : e.substr(eq + 1));
        }
        start_ = std::chrono::steady_clock::now();
        pid_ = ::fork();
        if (pid_ == 0) {
            if (!dir.empty() && ::chdir(dir.c_str()) != 0) ::_exit(126);
            const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, 2);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            for (const auto& [name, value] : env) {
                if (value.empty()) {
                    ::unsetenv(name.c_str());
                } else {
                    ::setenv(name.c_str(), value.c_str(), 1);
                }
            }
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~ChildProcess() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }
    // Seconds since the start.
    double Seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }
    // What it has written to stderr so far.
    std::string Err() const {
        std::ifstream in(errFile_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void Signal(int signal) const { ::kill(pid_, signal); }
    // True once it blocks `signal` (the program's signal watch is made and the signal will be
    // taken as an event, not end it), read from /proc.
    bool Blocks(int signal) const { return StatusBit("SigBlk:", signal); }
    // True while `signal` is waiting to be taken. Two of one kind that both wait are one to the
    // kernel: a second is sent only once the first has been taken.
    bool Pending(int signal) const {
        return StatusBit("ShdPnd:", signal) || StatusBit("SigPnd:", signal);
    }

    // Waits until stderr holds `text`; false when it does not within `limit`.
    bool WaitFor(const std::string& text, std::chrono::milliseconds limit) const {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (Err().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // The exit code (128 + the signal for a run a signal ended), or nullopt while it still runs
    // after `limit`.
    std::optional<int> Exit(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (status_) return ExitCode();
            int status = 0;
            if (::wait4(pid_, &status, WNOHANG, &usage_) == pid_) {
                status_ = status;
                seconds_ = Seconds();
                return ExitCode();
            }
            if (std::chrono::steady_clock::now() >= end) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // The signal that ended it, or 0.
    int TermSignal() const { return status_ && WIFSIGNALED(*status_) ? WTERMSIG(*status_) : 0; }
    // Seconds from the start to the end, once it has ended.
    double RunSeconds() const { return seconds_; }
    // Its peak resident memory in KB, once it has ended.
    long PeakKilobytes() const { return usage_.ru_maxrss; }

  private:
    bool StatusBit(const std::string& field, int signal) const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind(field, 0) == 0)
                return (std::stoull(line.substr(field.size()), nullptr, 16) >> (signal - 1)) & 1;
        return false;
    }
    int ExitCode() const {
        return WIFEXITED(*status_) ? WEXITSTATUS(*status_) : 128 + WTERMSIG(*status_);
    }

    ScratchDir scratch_{"child"};
    std::filesystem::path errFile_;
    std::chrono::steady_clock::time_point start_;
    pid_t pid_ = -1;
    std::optional<int> status_;
    double seconds_ = 0;
    rusage usage_{};
};

// How a run to its end went.
struct Outcome {
    int exitCode = -1;  // -1 when it did not exit within the time allowed, or a signal ended it
    int signal = 0;     // the signal that ended it, if any
    std::string err;
    double seconds = 0;
    double signalled = 0;      // seconds from the start to the first signal sent, if any
    double lastSignalled = 0;  // and to the last one
};

// Runs the program to its end, sending `signals` (seconds after the start, signal) on the way;
// kills it after `timeout` seconds. A signal is sent at its time or, on a loaded machine where
// the program is slow to start, as soon after as the program blocks it: a signal is meant for a
// running program, and one that came before the program could take it would only end it.
// A signal of the kind of one not yet taken waits for it to be.
inline Outcome RunToEnd(const Launch& launch, double timeout = 60,
                        const std::vector<std::pair<double, int>>& signals = {}) {
    ChildProcess child(launch);
    Outcome o;
    size_t next = 0;
    // Later signals keep their distance from the first one.
    double shift = 0;
    for (;;) {
        if (const auto code = child.Exit(std::chrono::milliseconds(5))) {
            o.signal = child.TermSignal();
            o.exitCode = o.signal ? -1 : *code;
            o.seconds = child.RunSeconds();
            break;
        }
        const double t = child.Seconds();
        if (t > timeout) {
            o.seconds = t;
            break;  // the child is killed as it goes
        }
        if (next < signals.size() && t >= signals[next].first + shift) {
            const int signal = signals[next].second;
            if (next == 0) {
                if (!child.Blocks(signal)) continue;
                shift = t - signals[0].first;
                o.signalled = t;
            } else if (child.Pending(signal)) {
                continue;
            }
            child.Signal(signal);
            o.lastSignalled = t;
            ++next;
        }
    }
    o.err = child.Err();
    return o;
}

// What a shell command run to its end gave: its exit code (-1 when a signal ended it) and what
// it wrote on stdout (add 2>&1 to the command for stderr too).
struct ShellOutput {
    int exitCode = -1;
    std::string output;
};

inline ShellOutput RunShell(const std::string& command) {
    ShellOutput run;
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p) return run;
    char buffer[512];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) run.output.append(buffer, n);
    const int status = ::pclose(p);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

#ifdef TITLESHOW_BINARY_DIR
// The program the tests run, built beside them.
inline std::string TitleshowProgram() {
    return (std::filesystem::path(TITLESHOW_BINARY_DIR) / "titleshow").string();
}
#endif

}  // namespace ts::testing_support
