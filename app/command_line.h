// The command line of titleshow: every option, its default and its help text.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/options.h"

namespace ts {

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
