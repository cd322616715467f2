// Parsing of the command line: GNU-style long options, "--name value" or "--name=value".
#include "app/command_line.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string_view>

#include "capture/video_writer.h"
#include "io/messages.h"
#include "platform/keyboard.h"
#include "titleshow_version.h"

namespace ts {

namespace {

// A number as a person writes it: decimal digits with at most one point ("5", "2.5", ".5",
// "10."). No sign, no exponent, no hexadecimal, no spaces, no inf or nan.
bool PlainDecimal(std::string_view text) {
    size_t digits = 0;
    size_t points = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '.') {
            ++points;
        } else {
            return false;
        }
    }
    return digits > 0 && points <= 1;
}

bool ParseDecimal(const std::string& text, double& out) {
    if (!PlainDecimal(text)) return false;
    // Plain digits cannot be out of range for strtod except towards infinity, which the
    // callers' bounds refuse.
    out = std::strtod(text.c_str(), nullptr);
    return std::isfinite(out);
}

// A time in virtual seconds, from `low` (0 allowed when `zero`) to a day.
bool ParseSeconds(const std::string& text, double& out, bool zero) {
    double s = 0;
    if (!ParseDecimal(text, s) || s > kMaxVirtualSeconds || (!zero && s <= 0)) return false;
    out = s;
    return true;
}

bool ParseUnsigned(const std::string& text, uint32_t& out) {
    if (text.empty() || text.size() > 10) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && ptr == text.data() + text.size();
}

std::string SecondsRange(bool zero) {
    return std::string(zero ? "from 0 to " : "above 0, up to ") +
           std::to_string(int(kMaxVirtualSeconds)) + " (a day)";
}

// "esc@10", "p@2,p@3,esc@9.5", "right@2~1.5" (held for 1.5 s).
bool ParseKeys(const std::string& list, std::vector<ScriptedKey>& keys,
               std::vector<std::string>& typed, std::string& error) {
    // Split at commas without a string stream, which would bring the locale library into the
    // web page.
    if (list.empty()) return true;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        const std::string item = list.substr(start, end - start);
        start = end + 1;
        // An empty item (a comma too many, or none between two keys) is a slip, never a key.
        if (item.empty()) {
            error = "--keys: " + QuoteValue(list) +
                    " has an empty item; give KEY@SECONDS between the commas (for example "
                    "p@2,esc@10)";
            return false;
        }
        const auto atPos = item.find('@');
        if (atPos == std::string::npos) {
            error = "--keys: " + QuoteValue(item) + " is not KEY@SECONDS (for example esc@10)";
            return false;
        }
        ScriptedKey key;
        key.name = item.substr(0, atPos);
        std::string when = item.substr(atPos + 1);
        const auto holdPos = when.find('~');
        if (holdPos != std::string::npos) {
            if (!ParseSeconds(when.substr(holdPos + 1), key.hold, false)) {
                error = "--keys: the hold time in " + QuoteValue(item) +
                        " is not a number of seconds " + SecondsRange(false);
                return false;
            }
            when = when.substr(0, holdPos);
        }
        if (!ParseSeconds(when, key.at, true)) {
            error = "--keys: the time in " + QuoteValue(item) + " is not a number of seconds " +
                    SecondsRange(true);
            return false;
        }
        if (!Set1KeyByName(key.name)) {
            error =
                "--keys: unknown key " + QuoteValue(key.name) + " (see --help for the key names)";
            return false;
        }
        keys.push_back(key);
        typed.push_back(item);
    }
    return true;
}

// HH:MM:SS.CC, one or two digits a field, each within its range.
bool ParseClock(const std::string& text, std::array<uint8_t, 4>& out) {
    constexpr char kSeparators[] = {':', ':', '.'};
    constexpr unsigned kLimits[] = {23, 59, 59, 99};
    size_t at = 0;
    for (int field = 0; field < 4; ++field) {
        unsigned value = 0;
        size_t digits = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 2) {
            value = value * 10 + unsigned(text[at] - '0');
            ++at;
            ++digits;
        }
        if (digits == 0 || value > kLimits[field]) return false;
        if (field < 3) {
            if (at >= text.size() || text[at] != kSeparators[field]) return false;
            ++at;
        }
        out[size_t(field)] = uint8_t(value);
    }
    return at == text.size();
}

// The names an option chooses from, joined: "4:3|square|stretch" for the help with "|", and
// "4:3, square or stretch" for a refusal with ", " and " or ".
template <size_t N>
std::string Joined(const std::array<std::string_view, N>& names, std::string_view between,
                   std::string_view last) {
    std::string s;
    for (size_t i = 0; i < N; ++i) {
        if (i > 0) s += i + 1 == N ? last : between;
        s += names[i];
    }
    return s;
}

// A folder an option names must be one: not there, or something else, each said as it is.
bool CheckFolder(const char* option, const std::filesystem::path& dir, std::string& error) {
    std::error_code ec;
    const auto status = std::filesystem::status(dir, ec);
    if (!dir.empty() && std::filesystem::is_directory(status)) return true;
    const std::string shown = ShownPath(dir.string());
    if (dir.empty()) {
        error = std::string(option) + " needs a folder";
    } else if (status.type() == std::filesystem::file_type::not_found) {
        error = std::string(option) + ": " + shown + " does not exist";
    } else if (ec) {
        error = std::string(option) + ": cannot reach " + shown + " (" + ec.message() + ")";
    } else {
        error = std::string(option) + ": " + shown + " is not a directory";
    }
    return false;
}

struct OptionRule {
    const char* name;
    const char* argument;  // nullptr for a flag
    const char* help;
    std::function<bool(Options&, const std::string&, std::string&)> apply;
    // For a flag, what "name = false" in a settings file does.
    std::function<void(Options&)> off = nullptr;
};

// The format named by one of kPictureFormatNames, for the option `name`.
bool ParsePictureFormat(const char* name, const std::string& v, PictureFormat& out,
                        std::string& e) {
    for (size_t i = 0; i < kPictureFormatNames.size(); ++i) {
        if (v != kPictureFormatNames[i]) continue;
        out = PictureFormat(i);
        return true;
    }
    e = std::string("--") + name + " takes " + Joined(kPictureFormatNames, ", ", " or ") +
        ", not " + QuoteValue(v);
    return false;
}

const std::vector<OptionRule>& Rules() {
    static const std::string oplNames = Joined(kOplCoreNames, "|", "|");
    static const std::string aspectNames = Joined(kAspectNames, "|", "|");
    static const std::string filterNames = Joined(kFilterNames, "|", "|");
    static const std::vector<OptionRule> rules = {
        {"headless", nullptr, "run without a window or sound device, as fast as the host can",
         [](Options& o, const std::string&, std::string&) { return o.headless = true; },
         [](Options& o) { o.headless = false; }},
        {"dir", "DIR", "the show's current directory, where it looks for standard.bnk (default .)",
         [](Options& o, const std::string& v, std::string& e) {
             if (!CheckShowDirectory(v, e)) return false;
             o.dir = v;
             return true;
         }},
        {"cpu", "8086|286", "the processor the palette upload detects (default 286)",
         [](Options& o, const std::string& v, std::string& e) {
             if (v == "8086" || v == "8088") {
                 o.cpu = CpuKind::i8086;
             } else if (v == "286" || v == "386" || v == "486") {
                 o.cpu = CpuKind::i286;
             } else {
                 e = "--cpu takes 8086 or 286";
                 return false;
             }
             return true;
         }},
        {"cpu-speed", "MHZ", "speed of the modelled processor in MHz (default 33: a 486DX-33)",
         [](Options& o, const std::string& v, std::string& e) {
             if (!ParseDecimal(v, o.cpuMhz) || o.cpuMhz < 1 || o.cpuMhz > 1000) {
                 e = "--cpu-speed takes a number of MHz from 1 to 1000, not " + QuoteValue(v);
                 return false;
             }
             return true;
         }},
        {"clock", "HH:MM:SS.CC", "DOS time of day at start (default: the host's local time)",
         [](Options& o, const std::string& v, std::string& e) {
             std::array<uint8_t, 4> c{};
             if (!ParseClock(v, c)) {
                 e = "--clock takes HH:MM:SS.CC, for example 12:34:56.78, not " + QuoteValue(v);
                 return false;
             }
             o.clock = c;
             return true;
         }},
        {"opl", oplNames.c_str(), "the OPL2 chip emulator (default nuked)",
         [](Options& o, const std::string& v, std::string& e) {
             const auto core = OplCoreByName(v);
             if (!core) {
                 e = "--opl takes " + Joined(kOplCoreNames, ", ", " or ");
                 return false;
             }
             o.opl = *core;
             return true;
         }},
        {"keys", "LIST", "scripted key presses KEY@SECONDS[~HOLD], comma-separated (esc@10)",
         [](Options& o, const std::string& v, std::string& e) {
             return ParseKeys(v, o.keys, o.keysTyped, e);
         }},
        {"seconds", "S", "stop after S virtual seconds, exit 0 (headless default: 300, exit 1)",
         [](Options& o, const std::string& v, std::string& e) {
             double s = 0;
             if (!ParseSeconds(v, s, false)) {
                 e = "--seconds takes a number of seconds " + SecondsRange(false) + ", not " +
                     QuoteValue(v);
                 return false;
             }
             o.seconds = s;
             o.secondsText = v;
             return true;
         }},
        {"png-at", "T:FILE", "write the picture the monitor shows at virtual time T (repeatable)",
         [](Options& o, const std::string& v, std::string& e) {
             const auto colon = v.find(':');
             PngAt p;
             if (colon == std::string::npos || colon + 1 == v.size()) {
                 e = "--png-at takes SECONDS:FILE, for example 2.5:frame.png, not " + QuoteValue(v);
                 return false;
             }
             if (!ParseSeconds(v.substr(0, colon), p.at, true)) {
                 e = "--png-at: the time in " + QuoteValue(v) + " is not a number of seconds " +
                     SecondsRange(true);
                 return false;
             }
             p.file = v.substr(colon + 1);
             o.capture.pngAt.push_back(p);
             return true;
         }},
        {"png-at-format", "raw|4:3",
         "the --png-at pictures' format, as --screenshot-format (default raw)",
         [](Options& o, const std::string& v, std::string& e) {
             return ParsePictureFormat("png-at-format", v, o.capture.pngAtFormat, e);
         }},
        {"wav", "FILE", "write the whole run's audio as 16-bit PCM WAV",
         [](Options& o, const std::string& v, std::string&) {
             o.capture.wav = v;
             return true;
         }},
        {"vgm", "FILE", "capture the chip writes as VGM 1.51 (YM3812)",
         [](Options& o, const std::string& v, std::string&) {
             o.capture.vgm = v;
             return true;
         }},
        {"dro", "FILE", "capture the chip writes as DOSBox raw OPL version 2",
         [](Options& o, const std::string& v, std::string&) {
             o.capture.dro = v;
             return true;
         }},
        {"video", "FILE",
         "record picture and sound through ffmpeg: .mp4, .mkv, .mov, .webm, .avi or .gif",
         [](Options& o, const std::string& v, std::string& e) {
             if (!VideoFormatFor(v)) {
                 e = "--video: the name must end in " + VideoSuffixList() +
                     " (the suffix chooses the container)";
                 return false;
             }
             o.capture.video = v;
             return true;
         }},
        {"audio-rate", "HZ", "output sample rate, 44100 or 48000 (default 48000)",
         [](Options& o, const std::string& v, std::string& e) {
             uint32_t r = 0;
             if (!ParseUnsigned(v, r) || (r != 44'100 && r != 48'000)) {
                 e = "--audio-rate takes 44100 or 48000, not " + QuoteValue(v);
                 return false;
             }
             o.audioRate = r;
             return true;
         }},
        {"audio-buffer", "FRAMES", "audio device buffer in sample frames (default 960, 20 ms)",
         [](Options& o, const std::string& v, std::string& e) {
             uint32_t n = 0;
             if (!ParseUnsigned(v, n) || n < 64 || n > 65'536) {
                 e = "--audio-buffer takes 64 to 65536 frames, not " + QuoteValue(v);
                 return false;
             }
             o.audioBuffer = n;
             return true;
         }},
        {"aspect", aspectNames.c_str(), "shape of the picture in the window (default 4:3)",
         [](Options& o, const std::string& v, std::string& e) {
             const auto aspect = AspectByName(v);
             if (!aspect) {
                 e = "--aspect takes " + Joined(kAspectNames, ", ", " or ");
                 return false;
             }
             o.aspect = *aspect;
             return true;
         }},
        {"scale", "N",
         "window size as a whole multiple of 200 lines, 1 to 16 (default: the largest that fits "
         "the desktop; one too large for it becomes that, with a notice)",
         [](Options& o, const std::string& v, std::string& e) {
             uint32_t n = 0;
             if (!ParseUnsigned(v, n) || n < 1 || n > 16) {
                 e = "--scale takes 1 to 16, not " + QuoteValue(v);
                 return false;
             }
             o.scale = int(n);
             return true;
         }},
        {"filter", filterNames.c_str(), "scaling filter (default sharp)",
         [](Options& o, const std::string& v, std::string& e) {
             const auto filter = FilterByName(v);
             if (!filter) {
                 e = "--filter takes " + Joined(kFilterNames, ", ", " or ");
                 return false;
             }
             o.filter = *filter;
             return true;
         }},
        {"fullscreen", nullptr, "start in fullscreen (Alt+Enter toggles)",
         [](Options& o, const std::string&, std::string&) {
             o.fullscreen = true;
             return true;
         },
         [](Options& o) { o.fullscreen = false; }},
        {"window", nullptr, "start in a window (the default)",
         [](Options& o, const std::string&, std::string&) {
             o.fullscreen = false;
             return true;
         },
         [](Options& o) { o.fullscreen = true; }},
        {"speed", "PERCENT", "virtual clock speed against the wall clock (default 100)",
         [](Options& o, const std::string& v, std::string& e) {
             if (!ParseDecimal(v, o.speed) || o.speed < 1 || o.speed > 10'000) {
                 e = "--speed takes a percentage from 1 to 10000, not " + QuoteValue(v);
                 return false;
             }
             return true;
         }},
        {"screenshot-dir", "DIR",
         "where Print Screen or Ctrl+F5 in the window writes titleshow-NNNN.png (default: "
         "titleshow/ in the pictures folder, made when first used)",
         [](Options& o, const std::string& v, std::string& e) {
             if (!CheckFolder("--screenshot-dir", v, e)) return false;
             o.capture.screenshotDir = v;
             return true;
         }},
        {"screenshot-format", "4:3|raw",
         "the screenshot keys' pictures: 4:3, as the monitor shows them with square pixels "
         "(1600 x 1200), or raw, the monitor's own 320 x 200 pixels with their shape in the PNG "
         "(default 4:3)",
         [](Options& o, const std::string& v, std::string& e) {
             return ParsePictureFormat("screenshot-format", v, o.capture.screenshotFormat, e);
         }},
        {"pause-at", "S",
         "in the window, hold the virtual clock at S seconds until a key is pressed",
         [](Options& o, const std::string& v, std::string& e) {
             double s = 0;
             if (!ParseSeconds(v, s, true)) {
                 e = "--pause-at takes a number of seconds " + SecondsRange(true) + ", not " +
                     QuoteValue(v);
                 return false;
             }
             o.pauseAt = s;
             return true;
         }},
        {"stats", nullptr,
         "at the end, print frames, audio position, underruns, CPU share and the sound held at "
         "full scale",
         [](Options& o, const std::string&, std::string&) { return o.stats = true; },
         [](Options& o) { o.stats = false; }},
        {"volume", "PERCENT",
         "the speakers' level, 0 to 100 (default 100); every capture keeps the show's own level",
         [](Options& o, const std::string& v, std::string& e) {
             uint32_t n = 0;
             if (!ParseUnsigned(v, n) || n > 100) {
                 e = "--volume takes a percentage from 0 to 100, not " + QuoteValue(v);
                 return false;
             }
             o.volume = n;
             return true;
         }},
        {"audio-device", "NAME",
         "the sound device by the name --list-audio-devices prints (default: the system's; "
         "SDL_AUDIODRIVER in the environment chooses the sound system, such as pulseaudio, "
         "pipewire, alsa or dummy)",
         [](Options& o, const std::string& v, std::string& e) {
             if (v.empty()) {
                 e = "--audio-device needs a device name (see --list-audio-devices)";
                 return false;
             }
             o.audioDevice = v;
             return true;
         }},
        {"list-audio-devices", nullptr,
         "print the names of the sound devices that --audio-device takes, and exit",
         [](Options& o, const std::string&, std::string&) { return o.listAudioDevices = true; }},
        {"conf", "FILE",
         "read the settings from FILE instead of $XDG_CONFIG_HOME/titleshow/titleshow.conf "
         "(default ~/.config/titleshow/titleshow.conf): lines name = value with the long "
         "options' names, # comments; the command line wins",
         [](Options& o, const std::string& v, std::string& e) {
             if (v.empty()) {
                 e = "--conf needs a file name";
                 return false;
             }
             o.conf = v;
             return true;
         }},
        {"no-conf", nullptr, "read no settings file",
         [](Options& o, const std::string&, std::string&) { return o.noConf = true; }},
        {"print-conf", nullptr,
         "print the settings in effect in the settings file's format, and exit",
         [](Options& o, const std::string&, std::string&) { return o.printConf = true; }},
        {"help", nullptr, "show this help and exit (also -h)",
         [](Options& o, const std::string&, std::string&) { return o.help = true; }},
        {"version", nullptr, "show the version and exit",
         [](Options& o, const std::string&, std::string&) { return o.version = true; }},
    };
    return rules;
}

}  // namespace

bool CheckShowDirectory(const std::filesystem::path& dir, std::string& error) {
    return CheckFolder("--dir", dir, error);
}

std::vector<std::string> LateKeyWarnings(const Options& options) {
    std::vector<std::string> warnings;
    if (!options.seconds) return warnings;
    for (const auto& key : options.keys) {
        if (key.at < *options.seconds) continue;
        // Quoted as the user wrote it: a time rounded for showing is not what was typed.
        const size_t i = size_t(&key - options.keys.data());
        const std::string typed = i < options.keysTyped.size()
                                      ? options.keysTyped[i]
                                      : key.name + "@" + SecondsText(key.at);
        warnings.push_back("--keys " + QuoteValue(typed) + " comes at or after " + "--seconds " +
                           QuoteValue(options.secondsText) + ", which ends the run first");
    }
    return warnings;
}

namespace {

const OptionRule* FindRule(std::string_view name) {
    for (const auto& s : Rules())
        if (name == s.name) return &s;
    return nullptr;
}

// The command line's options in order, each with its value; applied to `options` as they come,
// so that the first bad one is the one refused.
struct GivenOption {
    const OptionRule* rule;
    std::string value;
};

bool ParseCommandLine(const std::vector<std::string>& args, Options& options,
                      std::vector<GivenOption>& given, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-h") {  // the short form everyone tries first
            const OptionRule* help = FindRule("help");
            given.push_back({help, ""});
            help->apply(options, "", error);
            continue;
        }
        if (arg.rfind("--", 0) != 0 || arg.size() == 2) {
            error = "unexpected argument " + QuoteValue(arg) + " (see --help)";
            return false;
        }
        std::string name = arg.substr(2);
        std::optional<std::string> value;
        if (const auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        const OptionRule* option = FindRule(name);
        if (!option) {
            error = "unknown option " + QuoteValue("--" + name) + " (see --help)";
            return false;
        }
        if (option->argument) {
            if (!value) {
                if (i + 1 >= args.size()) {
                    error =
                        "--" + std::string(option->name) + " needs a value: " + option->argument;
                    return false;
                }
                value = args[++i];
            }
        } else if (value) {
            error = "--" + std::string(option->name) + " takes no value";
            return false;
        }
        given.push_back({option, value.value_or("")});
        if (!option->apply(options, given.back().value, error)) return false;
    }
    return true;
}

// One setting of a settings file onto `options`. A message speaks of the setting by its name,
// as the file writes it.
bool ApplySetting(Options& options, const Setting& setting, std::string& error) {
    const OptionRule* rule = FindRule(setting.name);
    const SettingKind kind = KindOfSetting(setting.name);
    if (kind == SettingKind::kUnknown) {
        error = "unknown setting " + QuoteValue(setting.name) +
                " (the settings are the long options' names; see --help)";
    } else if (kind == SettingKind::kCommandLine) {
        error = QuoteValue(setting.name) + " belongs on the command line, not in a settings file";
    } else if (kind == SettingKind::kFlag) {
        if (setting.value == "true") {
            rule->apply(options, "", error);
            return true;
        }
        if (setting.value == "false") {
            rule->off(options);
            return true;
        }
        error = setting.name + " takes true or false, not " + QuoteValue(setting.value);
    } else if (setting.value.empty()) {
        error = setting.name + " needs a value: " + rule->argument;
    } else if (rule->apply(options, setting.value, error)) {
        return true;
    } else if (error.rfind("--", 0) == 0) {
        error.erase(0, 2);
    }
    return false;
}

}  // namespace

SettingKind KindOfSetting(std::string_view name) {
    const OptionRule* rule = FindRule(name);
    if (!rule) return SettingKind::kUnknown;
    for (std::string_view own :
         {"conf", "no-conf", "print-conf", "help", "version", "list-audio-devices"})
        if (name == own) return SettingKind::kCommandLine;
    if (!rule->argument) return SettingKind::kFlag;
    for (std::string_view path : {"dir", "screenshot-dir", "wav", "vgm", "dro", "video"})
        if (name == path) return SettingKind::kPath;
    return SettingKind::kValue;
}

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error,
                                    const std::vector<Setting>& settings) {
    Options options;
    std::vector<GivenOption> given;
    if (!ParseCommandLine(args, options, given, error)) return std::nullopt;
    if (options.conf && options.noConf) {
        error = "--conf and --no-conf cannot both be given";
        return std::nullopt;
    }
    if (settings.empty()) return options;
    // The settings first, but none the command line gives: its --keys replace the file's.
    options = Options{};
    for (const Setting& setting : settings) {
        bool onCommandLine = false;
        for (const auto& g : given) onCommandLine = onCommandLine || setting.name == g.rule->name;
        if (onCommandLine) continue;
        if (!ApplySetting(options, setting, error)) {
            error = setting.where + ": " + error;
            return std::nullopt;
        }
    }
    for (const auto& g : given)
        if (!g.rule->apply(options, g.value, error)) return std::nullopt;
    return options;
}

namespace {

// A value as a settings file takes it back: in double quotes when spaces at its ends, a quote
// at its start or a # would otherwise change it.
std::string SettingValue(const std::string& value) {
    const bool plain = !value.empty() && value.front() != ' ' && value.back() != ' ' &&
                       value.front() != '"' && value.front() != '\t' && value.back() != '\t';
    return plain ? value : "\"" + value + "\"";
}

// A number as the options take it back: plain decimal, never an exponent.
std::string NumberText(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9f", value);
    std::string out = text;
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
    return out;
}

}  // namespace

std::string SettingsText(const Options& o) {
    std::string text = "# titleshow settings: name = value, the command line's long options\n";
    const auto line = [&](std::string_view name, const std::string& value) {
        text += std::string(name) + " = " + SettingValue(value) + "\n";
    };
    const auto unset = [&](std::string_view name, std::string_view why) {
        text += "# " + std::string(name) + " = (" + std::string(why) + ")\n";
    };
    const auto flag = [&](std::string_view name, bool on) { line(name, on ? "true" : "false"); };
    const auto path = [&](std::string_view name, const std::optional<std::filesystem::path>& p,
                          std::string_view why) {
        if (p) {
            line(name, p->string());
        } else {
            unset(name, why);
        }
    };
    flag("headless", o.headless);
    line("dir", o.dir.string());
    line("cpu", o.cpu == CpuKind::i8086 ? "8086" : "286");
    line("cpu-speed", NumberText(o.cpuMhz));
    if (o.clock) {
        char c[16];
        std::snprintf(c, sizeof c, "%02u:%02u:%02u.%02u", unsigned((*o.clock)[0]),
                      unsigned((*o.clock)[1]), unsigned((*o.clock)[2]), unsigned((*o.clock)[3]));
        line("clock", c);
    } else {
        unset("clock", "the host's local time");
    }
    line("opl", std::string(kOplCoreNames[size_t(o.opl)]));
    if (o.keys.empty()) unset("keys", "none");
    for (const auto& k : o.keys)
        line("keys", k.name + "@" + NumberText(k.at) +
                         (k.hold == ScriptedKey{}.hold ? "" : "~" + NumberText(k.hold)));
    if (o.seconds) {
        line("seconds", NumberText(*o.seconds));
    } else {
        unset("seconds", "headless: 300, exit 1; in the window: none");
    }
    if (o.capture.pngAt.empty()) unset("png-at", "none");
    for (const auto& p : o.capture.pngAt) line("png-at", NumberText(p.at) + ":" + p.file.string());
    line("png-at-format", std::string(kPictureFormatNames[size_t(o.capture.pngAtFormat)]));
    path("wav", o.capture.wav, "none");
    path("vgm", o.capture.vgm, "none");
    path("dro", o.capture.dro, "none");
    path("video", o.capture.video, "none");
    line("audio-rate", std::to_string(o.audioRate));
    line("audio-buffer", std::to_string(o.audioBuffer));
    line("aspect", std::string(AspectName(o.aspect)));
    if (o.scale) {
        line("scale", std::to_string(*o.scale));
    } else {
        unset("scale", "the largest that fits the desktop");
    }
    line("filter", std::string(FilterName(o.filter)));
    flag("fullscreen", o.fullscreen);
    line("speed", NumberText(o.speed));
    path("screenshot-dir", o.capture.screenshotDir, "titleshow/ in the pictures folder");
    line("screenshot-format", std::string(kPictureFormatNames[size_t(o.capture.screenshotFormat)]));
    if (o.pauseAt) {
        line("pause-at", NumberText(*o.pauseAt));
    } else {
        unset("pause-at", "none");
    }
    flag("stats", o.stats);
    line("volume", std::to_string(o.volume));
    if (o.audioDevice) {
        line("audio-device", *o.audioDevice);
    } else {
        unset("audio-device", "the system's default");
    }
    return text;
}

namespace {

// The help's width: one column short of the 80 of a terminal, which would otherwise wrap a line
// that fills it exactly.
constexpr size_t kHelpColumns = 79;
// Where the options' descriptions start.
constexpr size_t kHelpIndent = 32;

// `text` cut at spaces into lines of at most kHelpColumns, the first after `first` (which it
// may already overrun, then the text starts on a line of its own) and the rest after `indent`
// spaces. A word longer than a line stands alone.
std::string Wrap(const std::string& first, const std::string& text, size_t indent) {
    std::string out = first;
    std::string line = first;
    if (!line.empty() && line.size() + 1 > indent) {
        out += "\n";
        line.clear();
    }
    const auto startLine = [&] {
        line.assign(indent, ' ');
        out += line;
    };
    if (line.empty()) {
        startLine();
    } else {
        out += std::string(indent - line.size(), ' ');
        line.resize(indent, ' ');
    }
    bool firstWord = true;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        at = end + 1;
        if (word.empty()) continue;
        if (!firstWord && line.size() + 1 + word.size() > kHelpColumns) {
            out += "\n";
            startLine();
            firstWord = true;
        }
        if (!firstWord) {
            out += ' ';
            line += ' ';
        }
        out += word;
        line += word;
        firstWord = false;
    }
    return out + "\n";
}

// A paragraph of the help's prose.
std::string Paragraph(const std::string& text) {
    return "\n" + Wrap("", text, 0);
}

}  // namespace

std::string HelpText() {
    std::string text =
        "Usage: titleshow [OPTION]...\n"
        "       titleshow dump WHAT [--dir DIR] [--resolved]\n"
        "Shows the title screen with its animation and plays the title song until Esc.\n\n";
    for (const auto& s : Rules()) {
        std::string left = std::string("  --") + s.name;
        if (s.argument) left += std::string(" ") + s.argument;
        text += Wrap(left, s.help, kHelpIndent);
    }
    text += Paragraph(
        "In the show, Esc fades to black and ends it. Every other key is read by the show's "
        "keyboard handler as on the original machine (P, the arrows, F1 and the two players' "
        "keys set flags of its own) and changes nothing that is seen or heard.");
    text += Paragraph(
        "Key names for --keys: esc, a-z, 0-9, f1-f12, space, enter, tab, backspace, lshift, "
        "rshift, lctrl, rctrl, lalt, ralt, slash, up, down, left, right, home, end, pgup, pgdn, "
        "insert, delete, kp0-kp9, and the rest of the keyboard by name (minus, equals, lbracket, "
        "rbracket, semicolon, apostrophe, grave, backslash, comma, period, capslock, numlock, "
        "scrolllock, kpminus, kpplus, kpmultiply, kpdivide, kpperiod, kpenter, intlbackslash, "
        "lwin, rwin, menu). A press holds the key for 0.1 s unless ~HOLD says; a key held past "
        "0.5 s repeats 10.9 times a second until it comes up or another key goes down.");
    text += Paragraph(
        "In the window: Alt+Enter toggles fullscreen; Print Screen or Ctrl+F5 (for desktops that "
        "keep Print Screen for themselves) writes titleshow-NNNN.png into --screenshot-dir, by "
        "default titleshow/ in the pictures folder, and shows its path in the title bar for two "
        "seconds, or why it could not; Ctrl+F6 starts and stops recording the sound to "
        "titleshow-NNNN.wav in that folder, Ctrl+Alt+F5 or Ctrl+Shift+F5 a video (.mp4), "
        "Ctrl+Alt+F7 or Ctrl+Shift+F7 the chip's writes (.dro), Ctrl+F7 them as a VGM; closing "
        "the window (or SIGINT, SIGTERM, SIGHUP) is Esc, and closing it again quits at once. "
        "Headless, a signal stops the run where it is with every capture finished.");
    text += Paragraph(
        "dump WHAT prints a music table on the virtual text screen and copies the screen to "
        "stdout: bank, words, tempo, events, record N (0-479), bytes N (1-9); --resolved looks "
        "the song's instrument names up first. dump roll FILE.png draws one pass of the song; "
        "dump song FILE.vgm writes the song as a VGM that loops its second pass for ever.");
    return text;
}

std::string UnknownAudioDeviceMessage(const std::string& name,
                                      const std::vector<std::string>& names) {
    std::string message = "--audio-device: no sound device is named " + QuoteValue(name);
    if (names.empty()) return message + "; the sound system offers none by name";
    message += "; the devices are ";
    for (size_t i = 0; i < names.size(); ++i) message += (i ? ", " : "") + QuoteValue(names[i]);
    return message + " (see --list-audio-devices)";
}

std::string VersionText() {
    return "titleshow " TITLESHOW_VERSION "\n";
}

}  // namespace ts
