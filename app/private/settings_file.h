// The settings file: the options a user keeps, one "name = value" a line with the long options'
// names, read before the command line, which wins.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace ts {

// $XDG_CONFIG_HOME/titleshow/titleshow.conf, or `home`/.config/titleshow/titleshow.conf when
// XDG_CONFIG_HOME is unset, empty or not absolute (as the base directory convention says).
// Empty without either.
std::filesystem::path DefaultSettingsFile(const std::string& home, const std::string& configHome);

// The settings of `text`, read from `file` (for messages): blank lines and lines starting with
// # are skipped, every other is NAME = VALUE with spaces around either allowed, and a value
// in double quotes keeps its spaces. In a file or folder name a leading ~/ is `home`. On a bad
// line returns false with one sentence naming the file, the line and what is wrong.
bool ParseSettings(const std::string& text, const std::filesystem::path& file,
                   const std::string& home, std::vector<Setting>& settings, std::string& error);

// Reads the settings file `file`. A file that cannot be reached (missing, or a folder above it
// missing, not a folder or not searchable) gives no settings, unless `named` (--conf named it),
// when it is an error; one that is there and cannot be read is an error either way. Anything but a
// regular file (a FIFO, a device, a folder) is refused without being opened for long, and nothing
// waits on it. On failure returns false with one sentence.
bool ReadSettingsFile(const std::filesystem::path& file, bool named, const std::string& home,
                      std::vector<Setting>& settings, std::string& error);

// The options of a run: the command line after the settings file it chooses (--conf, --no-conf
// or the default). `home` and `configHome` as the environment gives them. On a usage error or
// a bad settings file returns nullopt with one sentence. --help and --version read no file.
std::optional<Options> OptionsWithSettings(const std::vector<std::string>& args,
                                           const std::string& home, const std::string& configHome,
                                           std::string& error);

}  // namespace ts
