// The settings file: its lines followed with the command line winning, a bad line refused with
// its file and line, a file that is no file refused without waiting on it, and --print-conf's
// text read back as the same settings.
#include "app/private/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"

namespace ts {
namespace {

using testing_support::Launch;
using testing_support::RunToEnd;
using testing_support::ScratchDir;
using testing_support::TitleshowProgram;

// The options of `args` after the settings `text`, as if read from "my.conf".
std::optional<Options> WithText(const std::string& text, const std::vector<std::string>& args,
                                std::string& error, const std::string& home = "/home/u") {
    std::vector<Setting> settings;
    if (!ParseSettings(text, "my.conf", home, settings, error)) return std::nullopt;
    return ParseOptions(args, error, settings);
}

TEST(SettingsFile, GivenSettingsAndACommandLineThenEachIsFollowedAndTheCommandLineWins) {
    ScratchDir home("settings-home");
    std::filesystem::create_directory(home / "shots");
    const std::string text =
        "# my choices\n"
        "scale = 3\n"
        "\n"
        "   filter=nearest   \r\n"
        "fullscreen = true\n"
        "opl = woody\n"
        "screenshot-dir = ~/shots\n"
        "keys = p@1\n"
        "keys = f1@2\n"
        "volume = 40\n";
    std::string error;
    auto o = WithText(text, {}, error, home.Path().string());
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->scale, 3);
    EXPECT_EQ(o->filter, Filter::kNearest);
    EXPECT_TRUE(o->fullscreen);
    EXPECT_EQ(o->opl, OplCore::kWoody);
    EXPECT_EQ(o->capture.screenshotDir, home / "shots");
    ASSERT_EQ(o->keys.size(), 2u) << "each keys line adds to the list";
    EXPECT_EQ(o->volume, 40u);

    o = WithText(text, {"--opl", "mame", "--window", "--keys", "esc@5", "--scale=2"}, error,
                 home.Path().string());
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->opl, OplCore::kMame);
    EXPECT_FALSE(o->fullscreen) << "--window after fullscreen = true";
    ASSERT_EQ(o->keys.size(), 1u) << "the command line's --keys replace the file's";
    EXPECT_EQ(o->keys[0].name, "esc");
    EXPECT_EQ(o->scale, 2);
    EXPECT_EQ(o->filter, Filter::kNearest) << "what the command line leaves alone stays";

    // A flag set false, and a value in quotes keeping its spaces.
    o = WithText("fullscreen = true\nfullscreen = false\nstats = true\naudio-device = \" a b \"\n",
                 {}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_FALSE(o->fullscreen);
    EXPECT_TRUE(o->stats);
    EXPECT_EQ(o->audioDevice, " a b ");
}

TEST(SettingsFile, GivenABadLineThenItIsRefusedNamingTheFileTheLineAndTheProblem) {
    const struct {
        const char* text;
        const char* said;
    } cases[] = {
        {"scale = 3\nscale = 40\n", "my.conf:2: scale takes 1 to 16, not '40'"},
        {"# a\n\nscale 3\n", "my.conf:3: 'scale 3' is not name = value"},
        {"scales = 3\n", "my.conf:1: unknown setting 'scales'"},
        {"--scale = 3\n", "my.conf:1: unknown setting '--scale'"},
        {"= 3\n", "my.conf:1: no name before the = sign"},
        {"fullscreen = yes please\n",
         "my.conf:1: fullscreen takes true or false, not 'yes please'"},
        {"scale =\n", "my.conf:1: scale needs a value: N"},
        {"conf = other.conf\n", "my.conf:1: 'conf' belongs on the command line"},
        {"help = true\n", "my.conf:1: 'help' belongs on the command line"},
        {"dir = \"unclosed\n", "my.conf:1: the value '\"unclosed' opens a double quote"},
        {"opl = nuked\nfilter = sharp\x01\n", "my.conf:2: a control character in the line"},
        {"dir = /no/such/folder\n", "my.conf:1: dir: /no/such/folder does not exist"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(WithText(c.text, {}, error)) << c.text;
        EXPECT_EQ(error.rfind(c.said, 0), 0u) << c.text << " gave: " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    // A bad line of an option the command line gives is still a bad file.
    std::string error;
    EXPECT_FALSE(WithText("scale = 0\n", {"--opl", "woody"}, error));
}

TEST(SettingsFile, GivenPrintedSettingsWhenReadBackThenTheyAreTheSameSettings) {
    ScratchDir dir("settings-print");
    std::string error;
    const auto o = ParseOptions({"--headless",
                                 "--opl",
                                 "mame",
                                 "--keys",
                                 "p@0.00001,esc@10~2.5",
                                 "--png-at",
                                 "1.5:a b.png",
                                 "--png-at",
                                 "2:c.png",
                                 "--clock",
                                 "01:02:03.04",
                                 "--seconds",
                                 "12.25",
                                 "--scale",
                                 "4",
                                 "--wav",
                                 " spaced.wav ",
                                 "--screenshot-dir",
                                 dir.Path().string(),
                                 "--screenshot-format",
                                 "raw",
                                 "--png-at-format",
                                 "4:3",
                                 "--volume",
                                 "0",
                                 "--cpu-speed",
                                 "4.77",
                                 "--fullscreen",
                                 "--audio-device",
                                 "Built-in Audio",
                                 "--pause-at",
                                 "3"},
                                error);
    ASSERT_TRUE(o) << error;
    const std::string text = SettingsText(*o);
    auto back = WithText(text, {}, error);
    ASSERT_TRUE(back) << error << "\n" << text;
    EXPECT_EQ(SettingsText(*back), text);
    EXPECT_EQ(back->capture.wav, " spaced.wav ");
    ASSERT_EQ(back->keys.size(), 2u);
    EXPECT_DOUBLE_EQ(back->keys[0].at, 0.00001);
    EXPECT_EQ(back->capture.pngAtFormat, PictureFormat::kFourThree);

    // Every option a file may hold is in the text, set or as a comment: the help's names.
    const std::string help = HelpText();
    for (size_t at = help.find("\n  --"); at != std::string::npos;
         at = help.find("\n  --", at + 1)) {
        const size_t from = at + 5;
        const std::string name = help.substr(from, help.find_first_of(" \n", from) - from);
        const SettingKind kind = KindOfSetting(name);
        ASSERT_NE(kind, SettingKind::kUnknown) << name;
        if (kind == SettingKind::kCommandLine || name == "window") continue;
        EXPECT_TRUE(text.find("\n" + name + " = ") != std::string::npos ||
                    text.find("\n# " + name + " = (") != std::string::npos)
            << name;
    }
    const std::string defaults = SettingsText(Options{});
    EXPECT_NE(defaults.find("\n# scale = (the largest that fits the desktop)\n"),
              std::string::npos);
    EXPECT_NE(defaults.find("\nscreenshot-format = 4:3\n"), std::string::npos);
    EXPECT_NE(defaults.find("\npng-at-format = raw\n"), std::string::npos);
}

TEST(SettingsFile, GivenWhatStandsInThePlaceOfTheFileThenOnlyARegularFileIsRead) {
    ScratchDir dir("settings-files");
    std::vector<Setting> settings;
    std::string error;
    // None at the default place is no settings; none where --conf points is an error.
    EXPECT_TRUE(ReadSettingsFile(dir / "missing.conf", false, "/h", settings, error)) << error;
    EXPECT_TRUE(settings.empty());
    EXPECT_FALSE(ReadSettingsFile(dir / "missing.conf", true, "/h", settings, error));
    EXPECT_NE(error.find("missing.conf"), std::string::npos) << error;

    // Above the default place, a file where a folder should be, or a folder this user cannot
    // search: no settings. An unreadable file there is an error.
    dir.Write("plain", "");
    EXPECT_TRUE(
        ReadSettingsFile(dir / "plain/titleshow/titleshow.conf", false, "/h", settings, error))
        << error;
    EXPECT_FALSE(
        ReadSettingsFile(dir / "plain/titleshow/titleshow.conf", true, "/h", settings, error));
    if (::geteuid() != 0) {  // root searches and reads anything
        std::filesystem::create_directories(dir / "shut/titleshow");
        dir.Write("shut/titleshow/titleshow.conf", "opl = woody\n");
        std::filesystem::permissions(dir / "shut/titleshow/titleshow.conf",
                                     std::filesystem::perms::none);
        EXPECT_FALSE(
            ReadSettingsFile(dir / "shut/titleshow/titleshow.conf", false, "/h", settings, error));
        EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
        std::filesystem::permissions(dir / "shut", std::filesystem::perms::none);
        EXPECT_TRUE(
            ReadSettingsFile(dir / "shut/titleshow/titleshow.conf", false, "/h", settings, error))
            << error;
        std::filesystem::permissions(dir / "shut", std::filesystem::perms::owner_all);
    }
    EXPECT_TRUE(settings.empty());
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const struct {
        std::filesystem::path file;
        const char* said;
    } refused[] = {
        {dir / "fifo", "is a FIFO, not a settings file"},
        {"/dev/null", "is a device, not a settings file"},
        {dir.Path(), "is a folder, not a settings file"},
    };
    for (const auto& c : refused) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(ReadSettingsFile(c.file, false, "/h", settings, error)) << c.file;
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1))
            << c.file << " held the reading";
    }
    dir.Write("big.conf", std::vector<uint8_t>((1 << 20) + 1, '#'));
    EXPECT_FALSE(ReadSettingsFile(dir / "big.conf", true, "/h", settings, error));
    EXPECT_NE(error.find("larger than 1 MB"), std::string::npos) << error;

    EXPECT_EQ(DefaultSettingsFile("/home/u", ""), "/home/u/.config/titleshow/titleshow.conf");
    EXPECT_EQ(DefaultSettingsFile("/home/u", "/xdg"), "/xdg/titleshow/titleshow.conf");
    EXPECT_EQ(DefaultSettingsFile("/home/u", "relative"),
              "/home/u/.config/titleshow/titleshow.conf");
    EXPECT_EQ(DefaultSettingsFile("", ""), "");
}

TEST(SettingsFile, GivenTheCommandLineThenItChoosesTheFileOrNone) {
    ScratchDir config("settings-choice");
    std::filesystem::create_directories(config / "titleshow");
    std::ofstream(config / "titleshow" / "titleshow.conf") << "opl = woody\n";
    std::ofstream(config / "other.conf") << "opl = mame\n";
    std::ofstream(config / "bad.conf") << "opl = ken\n";
    const std::string xdg = config.Path().string();
    std::string error;
    auto o = OptionsWithSettings({}, "/nowhere", xdg, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->opl, OplCore::kWoody);
    o = OptionsWithSettings({"--conf", (config / "other.conf").string()}, "/nowhere", xdg, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->opl, OplCore::kMame);
    o = OptionsWithSettings({"--no-conf"}, "/nowhere", xdg, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->opl, OplCore::kNuked);
    EXPECT_FALSE(OptionsWithSettings({"--no-conf", "--conf", "x"}, "/nowhere", xdg, error));
    // --help needs no file, even a bad one.
    o = OptionsWithSettings({"--conf", (config / "bad.conf").string(), "--help"}, "/nowhere", xdg,
                            error);
    ASSERT_TRUE(o) << error;
    EXPECT_TRUE(o->help);
}

// The program itself: a headless run follows the file, and a bad line ends it with exit code 2
// before anything is written.
TEST(SettingsFile, GivenAHeadlessRunThenItReadsTheFileAndABadLineIsAUsageError) {
    ScratchDir config("settings-run");
    std::filesystem::create_directories(config / "titleshow");
    const auto conf = config / "titleshow" / "titleshow.conf";
    std::ofstream(conf) << "seconds = 0.5\n";
    const std::string env = "XDG_CONFIG_HOME=" + config.Path().string();
    auto run = RunToEnd(
        {{TitleshowProgram(), "--headless", "--vgm", (config / "a.vgm").string()}, {env}, {}});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("stopped at 0.5 s"), std::string::npos) << run.err;
    EXPECT_TRUE(std::filesystem::exists(config / "a.vgm"));

    std::ofstream(conf) << "seconds = 0.5\nopl = ken\n";
    run = RunToEnd(
        {{TitleshowProgram(), "--headless", "--vgm", (config / "b.vgm").string()}, {env}, {}});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find(conf.string() + ":2: opl takes nuked, woody or mame"), std::string::npos)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(config / "b.vgm"));
}

}  // namespace
}  // namespace ts
