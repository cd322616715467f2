// titleshow: the title show on a virtual PC, in a window or headless.
#include <cstdio>
#include <string>
#include <vector>

#include "host/dump_command.h"
#include "host/headless.h"
#include "host/options.h"
#include "host/window.h"

// Picks what to run from the arguments and returns its exit code, with 2 for a usage error.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Recognised only as the first argument, ahead of ParseOptions, because the sub-command parses
    // its own words.
    if (!args.empty() && args[0] == "dump")
        return ts::RunDumpCommand({args.begin() + 1, args.end()});
    std::string error;
    auto options = ts::ParseOptions(args, error);
    if (!options) {
        std::fprintf(stderr, "titleshow: %s\n", error.c_str());
        return 2;
    }
    // Help is tested first, so it wins when version is set too.
    if (options->help) {
        std::fputs(ts::HelpText().c_str(), stdout);
        return 0;
    }
    if (options->version) {
        std::fputs(ts::VersionText().c_str(), stdout);
        return 0;
    }
    if (options->headless) return ts::RunHeadless(*options);
    return ts::RunWindow(*options);
}
