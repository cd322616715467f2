// The command line of titleshow: every option, its default and its help text.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/keymap.h"
#include "platform/pc.h"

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
    std::string opl = "nuked";

    // Input and run length
    std::vector<ScriptedKey> keys;
    std::optional<double> seconds;

    // Captures
    std::vector<PngAt> pngAt;
    std::optional<std::filesystem::path> wav;
    std::optional<std::filesystem::path> vgm;
    std::optional<std::filesystem::path> dro;
    std::optional<std::filesystem::path> video;
    uint32_t audioRate = 48'000;

    // Window
    std::string aspect = "4:3";
    std::optional<int> scale;
    std::string filter = "sharp";
    bool fullscreen = false;
    uint32_t audioBuffer = 960;
    double speed = 100;
    std::optional<double> pauseAt;  // hold the virtual clock here until a key (screenshots)
    bool stats = false;             // print frame, audio and CPU figures at the end

    bool help = false;
    bool version = false;
};

// Parses argv[1..]. On a usage error returns nullopt and sets `error` to one sentence.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);
std::string HelpText();
std::string VersionText();

}  // namespace ts
