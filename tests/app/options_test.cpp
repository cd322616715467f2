// The command line: every option's values (plain decimal numbers, times within a day, a clock
// within its fields), bad usage in one sentence with short quotes of bad values, the warning for a
// key the run never reaches, the help and the version.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/private/dump_command.h"
#include "tests/support/command_line_entry.h"
#include "tests/support/file_bytes.h"

namespace ts {
namespace {

struct BadValue {
    std::vector<std::string> args;
    const char* why;
};

TEST(OptionValues, GivenNumbersThatAreNotPlainDecimalOrOutOfRangeThenEachIsAUsageError) {
    const std::string huge(131'000, '9');
    const std::vector<BadValue> cases = {
        {{"--seconds", "1e12"}, "an exponent"},
        {{"--seconds", "inf"}, "infinity"},
        {{"--seconds", "nan"}, "not a number"},
        {{"--seconds", "1e308"}, "an exponent"},
        {{"--seconds", "18446744073709551616"}, "2^64 seconds"},
        {{"--seconds", huge}, "131,000 digits"},
        {{"--seconds", "86400.5"}, "past a day"},
        {{"--seconds", "0x10"}, "hexadecimal"},
        {{"--seconds", " 5"}, "a leading space"},
        {{"--seconds", "5 "}, "a trailing space"},
        {{"--seconds", "+5"}, "a sign"},
        {{"--seconds", "1.2.3"}, "two points"},
        {{"--seconds", "."}, "no digits"},
        {{"--png-at", "inf:x.png"}, "infinity"},
        {{"--png-at", "1e3:x.png"}, "an exponent"},
        {{"--keys", "esc@1e308"}, "an exponent"},
        {{"--keys", "esc@100000"}, "past a day"},
        {{"--keys", "esc@1~1e9"}, "an exponent in the hold"},
        {{"--keys", "esc@1~1000000000"}, "a hold past a day"},
        {{"--keys", "esc@1~0"}, "no hold"},
        {{"--keys", "esc@10,"}, "a trailing comma"},
        {{"--keys", ",esc@10"}, "a leading comma"},
        {{"--keys", "p@2,,esc@10"}, "two commas"},
        {{"--pause-at", "1e12"}, "an exponent"},
        {{"--pause-at", "86401"}, "past a day"},
        {{"--cpu-speed", "0x21"}, "hexadecimal"},
        {{"--speed", "1e2"}, "an exponent"},
        {{"--scale", "0x2"}, "hexadecimal"},
        {{"--scale", " 2"}, "a leading space"},
        {{"--audio-rate", "+48000"}, "a sign"},
        {{"--audio-buffer", "4294967296"}, "past 32 bits"},
        {{"--clock", "4294967296:00:00.00"}, "hours that wrap"},
        {{"--clock", " 12: 0: 0. 0"}, "spaces"},
        {{"--clock", "12:00:00.+5"}, "a sign"},
        {{"--clock", "12:00:00"}, "no hundredths"},
        {{"--clock", "12:00:00.00x"}, "a tail"},
        {{"--clock", "12:60:00.00"}, "minutes past 59"},
        {{"--clock", "012:00:00.00"}, "three digits"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseOptions(c.args, error)) << c.args[0] << " with " << c.why;
        EXPECT_FALSE(error.empty()) << c.why;
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.why;
        // The message quotes at most 60 characters of the value.
        EXPECT_LT(error.size(), 200u) << c.why << ": " << error;
    }
}

TEST(OptionValues, GivenPlainDecimalsWithinRangeThenTheyAreTaken) {
    std::string error;
    auto o = ParseOptions({"--seconds", "86400", "--png-at", ".5:a.png", "--png-at", "10.:b.png",
                           "--keys", "esc@0,p@2.25~86400", "--pause-at", "0", "--clock", "1:2:3.4",
                           "--cpu-speed", "4.77", "--audio-buffer", "00960"},
                          error);
    ASSERT_TRUE(o) << error;
    EXPECT_DOUBLE_EQ(*o->seconds, 86'400);
    ASSERT_EQ(o->capture.pngAt.size(), 2u);
    EXPECT_DOUBLE_EQ(o->capture.pngAt[0].at, 0.5);
    EXPECT_DOUBLE_EQ(o->capture.pngAt[1].at, 10);
    ASSERT_EQ(o->keys.size(), 2u);
    EXPECT_DOUBLE_EQ(o->keys[0].at, 0);
    EXPECT_DOUBLE_EQ(o->keys[1].at, 2.25);
    EXPECT_DOUBLE_EQ(o->keys[1].hold, 86'400);
    EXPECT_EQ(o->clock, (std::array<uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_DOUBLE_EQ(o->cpuMhz, 4.77);
    EXPECT_EQ(o->audioBuffer, 960u);
}

// The options that choose one of a few names: each name selects its setting, the help lists
// them, and anything else is refused with the list.
TEST(OptionValues, GivenTheNamesOfAChoiceThenEachSelectsItsSettingAndOthersAreRefused) {
    const struct {
        std::vector<std::string> args;
        bool (*selected)(const Options&);
    } cases[] = {
        {{"--opl", "nuked"}, [](const Options& o) { return o.opl == OplCore::kNuked; }},
        {{"--opl", "woody"}, [](const Options& o) { return o.opl == OplCore::kWoody; }},
        {{"--opl", "mame"}, [](const Options& o) { return o.opl == OplCore::kMame; }},
        {{"--aspect", "4:3"}, [](const Options& o) { return o.aspect == Aspect::kFourThree; }},
        {{"--aspect", "square"}, [](const Options& o) { return o.aspect == Aspect::kSquare; }},
        {{"--aspect", "stretch"}, [](const Options& o) { return o.aspect == Aspect::kStretch; }},
        {{"--filter", "sharp"}, [](const Options& o) { return o.filter == Filter::kSharp; }},
        {{"--filter", "nearest"}, [](const Options& o) { return o.filter == Filter::kNearest; }},
        {{"--filter", "linear"}, [](const Options& o) { return o.filter == Filter::kLinear; }},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto o = ParseOptions(c.args, error);
        ASSERT_TRUE(o) << c.args[0] << " " << c.args[1] << ": " << error;
        EXPECT_TRUE(c.selected(*o)) << c.args[0] << " " << c.args[1];
    }
    const Options defaults;
    EXPECT_EQ(defaults.opl, OplCore::kNuked);
    EXPECT_EQ(defaults.aspect, Aspect::kFourThree);
    EXPECT_EQ(defaults.filter, Filter::kSharp);

    const std::vector<BadValue> refused = {
        {{"--opl", "ken"}, "--opl takes nuked, woody or mame"},
        {{"--opl", "Nuked"}, "--opl takes nuked, woody or mame"},
        {{"--aspect", "4:3x"}, "--aspect takes 4:3, square or stretch"},
        {{"--filter", "blur"}, "--filter takes sharp, nearest or linear"},
    };
    for (const auto& c : refused) {
        std::string error;
        EXPECT_FALSE(ParseOptions(c.args, error)) << c.args[1];
        EXPECT_EQ(error, c.why);
    }
    const std::string help = HelpText();
    for (const char* names : {"--opl nuked|woody|mame ", "--aspect 4:3|square|stretch ",
                              "--filter sharp|nearest|linear "})
        EXPECT_NE(help.find(names), std::string::npos) << names;
}

TEST(OptionValues, GivenAHugeBadValueThenTheMessageQuotesOnlyItsStart) {
    const std::string value = "x" + std::string(131'000, '7');
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--seconds", value},
                                                 {"--keys", "esc@" + value},
                                                 {"--keys", value + "@1"},
                                                 {value},
                                                 {"--" + value},
                                                 {"--png-at", value}}) {
        std::string error;
        ASSERT_FALSE(ParseOptions(args, error));
        EXPECT_LT(error.size(), 200u) << error.substr(0, 200);
        EXPECT_NE(error.find("x777"), std::string::npos) << error;
        EXPECT_NE(error.find("...'"), std::string::npos) << error;
    }
}

TEST(LateKeys, GivenAKeyAtOrAfterTheRunsEndThenOneLineNamesTheKeyAndTheLimit) {
    std::string error;
    auto o = ParseOptions({"--keys", "p@1,esc@400,f1@300", "--seconds", "300"}, error);
    ASSERT_TRUE(o) << error;
    const auto warnings = LateKeyWarnings(*o);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("esc@400"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("--seconds '300'"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[1].find("f1@300"), std::string::npos) << warnings[1];
    for (const auto& w : warnings) EXPECT_EQ(w.find('\n'), std::string::npos);

    // Each key as it was typed: never a time rounded, in exponent form, cut to six digits or
    // put in words ("under 0.001") that the user never wrote.
    o = ParseOptions({"--keys", "esc@12.3456789,p@6.0000001,p@0.0000002", "--seconds", "0.0000001"},
                     error);
    ASSERT_TRUE(o) << error;
    const auto shown = LateKeyWarnings(*o);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_NE(shown[0].find("'esc@12.3456789'"), std::string::npos) << shown[0];
    EXPECT_NE(shown[1].find("'p@6.0000001'"), std::string::npos) << shown[1];
    EXPECT_NE(shown[2].find("'p@0.0000002'"), std::string::npos) << shown[2];

    // Without --seconds nothing is known to come too late.
    o = ParseOptions({"--keys", "esc@400"}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_TRUE(LateKeyWarnings(*o).empty());
}

// The command-line fuzz target's seeds and findings, replayed through its entry point.
TEST(CommandLineFuzzInputs, GivenEveryCommittedInputWhenParsedThenEachKeepsItsBounds) {
    size_t replayed = 0;
    for (const char* folder : {"corpus", "regressions"}) {
        const auto dir =
            std::filesystem::path(TITLESHOW_SOURCE_DIR) / "fuzz" / folder / "command_line";
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            std::ifstream in(entry.path(), std::ios::binary);
            const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
            EXPECT_EQ(fuzz::RunCommandLine(bytes), "") << entry.path();
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0u) << "no seeds for the command line";
}

TEST(CommandLine, RejectsBadUsageWithOneSentence) {
    const std::vector<std::vector<std::string>> bad = {{"--bogus"},
                                                       {"--keys", "esc"},
                                                       {"--keys", "nokey@1"},
                                                       {"--keys", "esc@-1"},
                                                       {"--seconds", "0"},
                                                       {"--cpu", "386sx"},
                                                       {"--png-at", "1"},
                                                       {"--clock", "25:00:00.00"},
                                                       {"--opl", "ken"},
                                                       {"--scale"},
                                                       {"--headless=yes"},
                                                       {"stray"},
                                                       {"--audio-rate", "22050"},
                                                       {"--pause-at", "soon"},
                                                       {"--pause-at", "-1"},
                                                       {"--stats=yes"},
                                                       {"--scale", "0"}};
    for (const auto& args : bad) {
        std::string error;
        EXPECT_FALSE(ParseOptions(args, error)) << args[0];
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

TEST(CommandLine, TakesValuesInBothForms) {
    std::string error;
    auto o = ParseOptions({"--cpu-speed=16", "--keys", "p@2,up@3~1.5", "--cpu", "8086",
                           "--pause-at", "2.5", "--stats", "--scale=3", "--filter", "nearest"},
                          error);
    ASSERT_TRUE(o) << error;
    EXPECT_DOUBLE_EQ(o->cpuMhz, 16);
    EXPECT_EQ(o->cpu, CpuKind::i8086);
    ASSERT_EQ(o->keys.size(), 2u);
    EXPECT_EQ(o->keys[1].name, "up");
    EXPECT_DOUBLE_EQ(o->keys[1].at, 3);
    EXPECT_DOUBLE_EQ(o->keys[1].hold, 1.5);
    // The window's own options.
    EXPECT_EQ(o->pauseAt, 2.5);
    EXPECT_TRUE(o->stats);
    EXPECT_EQ(o->scale, 3);
    EXPECT_EQ(o->filter, Filter::kNearest);
}

TEST(CommandLine, HelpListsEveryOptionAndTheWindowsKeys) {
    const std::string help = HelpText();
    for (const char* name : {"--headless",     "--dir",
                             "--cpu",          "--cpu-speed",
                             "--clock",        "--opl",
                             "--keys",         "--seconds",
                             "--png-at",       "--wav",
                             "--vgm",          "--dro",
                             "--video",        "--audio-rate",
                             "--audio-buffer", "--aspect",
                             "--scale",        "--filter",
                             "--fullscreen",   "--window",
                             "--speed",        "--screenshot-dir",
                             "--pause-at",     "--stats",
                             "--help",         "--version",
                             "Alt+Enter",      "Print Screen",
                             "Ctrl+F5",        "Esc fades to black"})
        EXPECT_NE(help.find(name), std::string::npos) << name;
}

// An 80-column terminal wraps a line of 80 or more in the middle of a word: the help is cut at
// spaces to 79, with every word of it kept.
TEST(CommandLine, GivenTheHelpThenEveryLineFitsSeventyNineColumnsAndNoWordIsLost) {
    for (const std::string& text : {HelpText(), DumpUsage()}) {
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string line = text.substr(start, end - start);
            EXPECT_LE(line.size(), 79u) << line;
            EXPECT_TRUE(line.empty() || line.back() != ' ') << "trailing space: " << line;
        }
        EXPECT_EQ(start, text.size()) << "the text ends in a line end";
    }
    // Wrapped, a description reads on from line to line.
    std::string flat;
    for (char c : HelpText()) {
        if (c == '\n' || c == ' ') {
            if (!flat.empty() && flat.back() != ' ') flat += ' ';
        } else {
            flat += c;
        }
    }
    for (const char* words :
         {"--scale N window size as a whole multiple of 200 lines, 1 to 16",
          "--filter sharp|nearest|linear scaling filter (default sharp) --fullscreen",
          "(minus, equals, lbracket, rbracket, semicolon, apostrophe, grave, backslash, comma,"})
        EXPECT_NE(flat.find(words), std::string::npos) << words << "\n" << HelpText();
}

TEST(CommandLine, VersionIsTheProjectsVersionAndTheManualThePackageAndTheListingSayTheSame) {
    // The one place the version is written: project(titleshow VERSION x.y.z ...); the manual
    // page, the Debian package and the AppStream description follow it.
    const std::filesystem::path source(TITLESHOW_SOURCE_DIR);
    const std::string cmake = testing_support::ReadFile(source / "CMakeLists.txt");
    const std::string key = "project(titleshow VERSION ";
    const size_t at = cmake.find(key);
    ASSERT_NE(at, std::string::npos);
    const std::string version =
        cmake.substr(at + key.size(), cmake.find_first_of(" )", at + key.size()) - at - key.size());
    ASSERT_FALSE(version.empty());
    EXPECT_EQ(VersionText(), "titleshow " + version + "\n");
    const std::string manual = testing_support::ReadFile(source / "docs" / "titleshow.6");
    EXPECT_NE(manual.find("\"titleshow " + version + "\""), std::string::npos);
    // The package's newest entry is the first of its changelog: "titleshow (x.y.z-N) ...".
    const std::string changelog = testing_support::ReadFile(source / "debian" / "changelog");
    EXPECT_EQ(changelog.rfind("titleshow (" + version + "-", 0), 0u)
        << changelog.substr(0, changelog.find('\n'));
    // The newest release of the description comes first in its list.
    const std::string metainfo = testing_support::ReadFile(source / "resources" / "desktop" /
                                                           "net.titleshow.titleshow.metainfo.xml");
    const size_t release = metainfo.find("<release ");
    ASSERT_NE(release, std::string::npos);
    const std::string tag = metainfo.substr(release, metainfo.find('>', release) - release);
    EXPECT_NE(tag.find(" version=\"" + version + "\""), std::string::npos) << tag;
}

TEST(CommandLine, HomepageIsTheProjectsAndThePackageAndTheListingSayTheSame) {
    // project(... HOMEPAGE_URL "..." ...), which the web page names as where its source is.
    const std::filesystem::path source(TITLESHOW_SOURCE_DIR);
    const std::string cmake = testing_support::ReadFile(source / "CMakeLists.txt");
    const std::string key = "HOMEPAGE_URL \"";
    const size_t at = cmake.find(key);
    ASSERT_NE(at, std::string::npos);
    const std::string homepage =
        cmake.substr(at + key.size(), cmake.find('"', at + key.size()) - at - key.size());
    ASSERT_EQ(homepage.rfind("https://", 0), 0u) << homepage;
    const std::string control = testing_support::ReadFile(source / "debian" / "control");
    EXPECT_NE(control.find("\nHomepage: " + homepage + "\n"), std::string::npos);
    const std::string metainfo = testing_support::ReadFile(source / "resources" / "desktop" /
                                                           "net.titleshow.titleshow.metainfo.xml");
    EXPECT_NE(metainfo.find("<url type=\"homepage\">" + homepage + "</url>"), std::string::npos);
    // The listing's other addresses are pages of the homepage.
    for (const std::string type : {"bugtracker", "vcs-browser"}) {
        const std::string tag = "<url type=\"" + type + "\">";
        const size_t url = metainfo.find(tag);
        ASSERT_NE(url, std::string::npos) << type;
        EXPECT_EQ(metainfo.compare(url + tag.size(), homepage.size(), homepage), 0)
            << metainfo.substr(url, metainfo.find('<', url + 1) - url);
    }
}

TEST(CommandLine, GivenDashHOrAScreenshotFolderThenTheyParseAndAMissingFolderIsAUsageError) {
    std::string error;
    const auto help = ParseOptions({"-h"}, error);
    ASSERT_TRUE(help) << error;
    EXPECT_TRUE(help->help);
    const auto shots = ParseOptions({"--screenshot-dir", TITLESHOW_SOURCE_DIR}, error);
    ASSERT_TRUE(shots) << error;
    EXPECT_EQ(shots->capture.screenshotDir, TITLESHOW_SOURCE_DIR);
    EXPECT_EQ(ParseOptions({}, error)->capture.screenshotDir, std::nullopt);
    for (const char* bad : {"/nonexistent", "", TITLESHOW_SOURCE_DIR "/README.md"}) {
        EXPECT_FALSE(ParseOptions({"--screenshot-dir", bad}, error)) << bad;
        EXPECT_NE(error.find("--screenshot-dir"), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace ts
