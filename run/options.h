// The settings a run is made from, as the command line or the page gives them.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/capture_request.h"
#include "frontend/picture_layout.h"
#include "platform/pc.h"
#include "sound/opl_chip.h"

namespace ts {

// A scripted key: a make code at `at` and its break code `hold` seconds later.
struct ScriptedKey {
    std::string name;
    double at = 0;
    double hold = 0.1;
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
    std::vector<std::string> keysTyped;  // each of keys as it was written, for messages
    std::optional<double> seconds;
    std::string secondsText;  // --seconds as it was written, for messages

    // Captures: the files, and where the screenshot keys write.
    CaptureRequest capture;
    uint32_t audioRate = 48'000;

    // Window
    Aspect aspect = Aspect::kFourThree;
    std::optional<int> scale;
    Filter filter = Filter::kSharp;
    bool fullscreen = false;
    uint32_t audioBuffer = 960;
    double speed = 100;
    std::optional<double> pauseAt;  // hold the virtual clock here until a key (screenshots)
    bool stats = false;             // print frame, audio and CPU figures at the end
    // The speakers' level in percent; the captures keep the show's own.
    uint32_t volume = 100;
    std::optional<std::string> audioDevice;  // an SDL output device by name; none: the default
    bool listAudioDevices = false;

    // The settings file: --conf names one, --no-conf reads none, --print-conf prints the
    // settings in effect in its format.
    std::optional<std::filesystem::path> conf;
    bool noConf = false;
    bool printConf = false;

    bool help = false;
    bool version = false;
};

// The longest virtual time any option takes: a day.
inline constexpr double kMaxVirtualSeconds = 86'400;

}  // namespace ts
