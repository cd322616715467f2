// titleshow: the title show on a virtual PC, in a window or headless.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/headless.h"
#include "app/private/dump_command.h"
#include "app/private/settings_file.h"
#include "io/file_output.h"
#include "io/messages.h"
#include "io/signal_watch.h"
#include "window/window.h"

int main(int argc, char** argv) {
    // A closed standard stream would hand its number to the first output opened, and every
    // message would land inside that file.
    ts::OpenMissingStandardStreams();
    // A pipe whose reader has gone is a failed output, reported with the others, not a
    // process killed with its files half made; so is a file past the user's size limit.
    std::signal(SIGPIPE, SIG_IGN);
    ts::IgnoreFileSizeLimitSignal();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "dump")
        return ts::RunDumpCommand({args.begin() + 1, args.end()});
    std::string error;
    // Text for standard output: exit code 0, or 1 with the reason said.
    const auto print = [&error](std::string_view text) {
        if (ts::WriteStandardOutput(text, error)) return 0;
        ts::Say(error);
        return 1;
    };
    const char* home = std::getenv("HOME");
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    auto options =
        ts::OptionsWithSettings(args, home ? home : "", configHome ? configHome : "", error);
    if (!options) {
        ts::Say(error);
        return 2;
    }
    if (options->help || options->version) {
        if (!ts::CheckStandardOutput(error)) {
            ts::Say(error);
            return 2;
        }
        return print(options->help ? ts::HelpText() : ts::VersionText());
    }
    if (options->printConf || options->listAudioDevices) {
        if (!ts::CheckStandardOutput(error)) {
            ts::Say(error);
            return 2;
        }
        if (options->printConf) return print(ts::SettingsText(*options));
        std::vector<std::string> names;
        if (!ts::AudioDeviceNames(names, error)) {
            ts::Say(error);
            return 1;
        }
        std::string text;
        for (const auto& name : names) text += name + "\n";
        return print(text);
    }
    for (const auto& warning : ts::LateKeyWarnings(*options)) ts::Say(warning);
    if (options->headless) return ts::RunHeadless(*options);
    return ts::RunWindow(*options);
}
