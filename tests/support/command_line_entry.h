// The command line as outside data: any argument vector through the option parser, with the
// checks a parse must pass. Shared by fuzz_command_line and the host tests that replay its
// corpus. Returns the empty string when the parse kept its bounds, or one sentence saying what
// went wrong.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace ts::fuzz {

// The arguments are the input split at its NUL bytes.
inline std::vector<std::string> ArgumentsOf(std::span<const uint8_t> in) {
    std::vector<std::string> args(1);
    for (uint8_t b : in) {
        if (b == 0) {
            args.emplace_back();
        } else {
            args.back().push_back(char(b));
        }
    }
    return args;
}

inline std::string RunCommandLine(std::span<const uint8_t> in) {
    const std::vector<std::string> args = ArgumentsOf(in);
    std::string error;
    const auto options = ParseOptions(args, error);
    // A message quotes a value's start, or a whole path of at most 4,096 bytes.
    constexpr size_t kLongestMessage = 4096 + 256;
    if (!options) {
        if (error.empty()) return "a refused command line gave no message";
        if (error.find('\n') != std::string::npos) return "a message of more than one line";
        if (error.size() > kLongestMessage) return "a message longer than its bound";
        return "";
    }
    const auto withinADay = [](double t, bool zero) {
        return std::isfinite(t) && t <= kMaxVirtualSeconds && (zero ? t >= 0 : t > 0);
    };
    if (options->seconds && !withinADay(*options->seconds, false))
        return "--seconds taken outside (0, a day]";
    if (options->pauseAt && !withinADay(*options->pauseAt, true))
        return "--pause-at taken outside [0, a day]";
    for (const auto& p : options->capture.pngAt) {
        if (!withinADay(p.at, true)) return "a --png-at time taken outside [0, a day]";
        if (p.file.empty()) return "a --png-at with no file taken";
    }
    for (const auto& k : options->keys) {
        if (!withinADay(k.at, true)) return "a key time taken outside [0, a day]";
        if (!withinADay(k.hold, false)) return "a hold taken outside (0, a day]";
    }
    if (!(options->cpuMhz >= 1 && options->cpuMhz <= 1000)) return "--cpu-speed out of range";
    if (!(options->speed >= 1 && options->speed <= 10'000)) return "--speed out of range";
    if (options->clock) {
        const auto& c = *options->clock;
        if (c[0] > 23 || c[1] > 59 || c[2] > 59 || c[3] > 99) return "--clock out of range";
    }
    for (const auto& w : LateKeyWarnings(*options)) {
        if (w.find('\n') != std::string::npos) return "a warning of more than one line";
        if (w.size() > kLongestMessage) return "a warning longer than its bound";
    }
    return "";
}

}  // namespace ts::fuzz
