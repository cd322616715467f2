// The command line of titleshow: every option, its default and its help text.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/window_layout.h"
#include "platform/pc.h"
#include "sound/opl_chip.h"

namespace ts {

// A scripted key: a make code at `at` and its break code `hold` seconds later.
struct ScriptedKey {
    std::string name;
    double at = 0;
    double hold = 0.1;
};

struct PngAt {
    double at = 0;
    std::filesystem::path file;
};

struct Options {
    // Machine
    bool headless = false;
    std::filesystem::path dir = ".";
    CpuKind cpu = CpuKind::i286;
    double cpuMhz = kDefaultCpuHz / 1e6;
    std::optional<std::array<uint8_t, 4>> clock;  // hours, minutes, seconds, hundredths
    OplCore opl = OplCore::kNuked;

    // Input and run length
    std::vector<ScriptedKey> keys;
    std::optional<double> seconds;
    std::string secondsText;  // --seconds as it was written, for messages

    // Captures
    std::vector<PngAt> pngAt;
    std::optional<std::filesystem::path> wav;
    std::optional<std::filesystem::path> vgm;
    std::optional<std::filesystem::path> dro;
    std::optional<std::filesystem::path> video;
    uint32_t audioRate = 48'000;

    // Window
    Aspect aspect = Aspect::kFourThree;
    std::optional<int> scale;
    Filter filter = Filter::kSharp;
    bool fullscreen = false;
    uint32_t audioBuffer = 960;
    double speed = 100;
    // Where the screenshot keys write their pictures; none: titleshow/ in the user's pictures
    // folder (DefaultScreenshotFolder).
    std::optional<std::filesystem::path> screenshotDir;
    std::optional<double> pauseAt;  // hold the virtual clock here until a key (screenshots)
    bool stats = false;             // print frame, audio and CPU figures at the end

    bool help = false;
    bool version = false;
};

// The longest virtual time any option takes: a day.
inline constexpr double kMaxVirtualSeconds = 86'400;

// The show's current directory must be one: a missing one would quietly give the built-in bank.
// False with one sentence for anything else (not there, a file, a loop of links, too long).
bool CheckShowDirectory(const std::filesystem::path& dir, std::string& error);

// Parses argv[1..]. On a usage error returns nullopt and sets `error` to one sentence.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);
// One line for each scripted key that comes at or after --seconds, which the run never reaches.
std::vector<std::string> LateKeyWarnings(const Options& options);
std::string HelpText();
std::string VersionText();

}  // namespace ts
