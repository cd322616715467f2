// The command line of titleshow: every option, its default and its help text.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/png_writer.h"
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
    PictureFormat pngAtFormat = PictureFormat::kRaw;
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
    PictureFormat screenshotFormat = PictureFormat::kFourThree;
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

// The show's current directory must be one: a missing one would quietly give the built-in bank.
// False with one sentence for anything else (not there, a file, a loop of links, too long).
bool CheckShowDirectory(const std::filesystem::path& dir, std::string& error);

// One line of a settings file: a long option's name and its value ("true" or "false" for one
// that takes none), and where it was written ("FILE:LINE") for messages.
struct Setting {
    std::string name;
    std::string value;
    std::string where;
};

// Parses argv[1..] after `settings`: the command line wins, and an option it gives replaces
// every value the settings gave it (a list of --keys or --png-at too). On a usage error returns
// nullopt and sets `error` to one sentence, which for a setting starts with where it was written.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error,
                                    const std::vector<Setting>& settings = {});

// What a settings file may say about an option of that name.
enum class SettingKind {
    kUnknown,      // no such option
    kCommandLine,  // one for the command line alone: conf, no-conf, print-conf, help, version
    kFlag,         // true or false
    kValue,        // a value, as on the command line
    kPath,         // a file or folder name, in which a leading ~/ is the home folder
};
SettingKind KindOfSetting(std::string_view name);

// The settings in effect in the settings file's format: one "name = value" line for each option
// that has a value, and a comment for each that is left to its default of the moment (the
// largest scale that fits, the host's clock).
std::string SettingsText(const Options& options);
// One line for each scripted key that comes at or after --seconds, which the run never reaches.
std::vector<std::string> LateKeyWarnings(const Options& options);
// The sentence for an --audio-device that is none of the sound system's `names`, listing them.
std::string UnknownAudioDeviceMessage(const std::string& name,
                                      const std::vector<std::string>& names);
std::string HelpText();
std::string VersionText();

}  // namespace ts
