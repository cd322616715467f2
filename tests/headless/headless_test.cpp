// The headless front end: scripted keys, pictures at virtual times, run limits, the command line.
#include "app/headless.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app/dump_command.h"
#include "app/options.h"
#include "formats/png_writer.h"
#include "tests/support/file_bytes.h"
#include "tests/support/machine.h"
#include "tests/support/scratch_dir.h"

namespace ts {
namespace {

class Headless : public ::testing::Test {
  protected:
    Options Parse(const std::vector<std::string>& args) {
        std::string error;
        auto o = ParseOptions(args, error);
        EXPECT_TRUE(o) << error;
        return o.value_or(Options{});
    }
    testing_support::ScratchDir dir{"headless"};
};

TEST_F(Headless, EscEndsTheShowWithExitZeroAndTheSamePicturesEveryRun) {
    const auto a = dir / "a.png", b = dir / "b.png";
    const auto end = dir / "end.png";
    const std::vector<std::string> common = {"--headless", "--keys", "esc@3", "--clock",
                                             "01:02:03.04"};
    auto args = common;
    args.insert(args.end(), {"--png-at", "1.5:" + a.string(), "--png-at", "9:" + end.string()});
    EXPECT_EQ(RunHeadless(Parse(args)), 0);
    args = common;
    args.insert(args.end(), {"--png-at", "1.5:" + b.string()});
    EXPECT_EQ(RunHeadless(Parse(args)), 0);
    ASSERT_FALSE(testing_support::ReadFile(a).empty());
    EXPECT_EQ(testing_support::ReadFile(a), testing_support::ReadFile(b));

    Pc::Picture picture;
    std::string error;
    ASSERT_TRUE(ReadPng(a, picture, error)) << error;
    EXPECT_EQ(picture.width, 320);
    EXPECT_EQ(picture.height, 200);
    // After the show the monitor shows the text screen.
    ASSERT_TRUE(ReadPng(end, picture, error)) << error;
    EXPECT_EQ(picture.width, 720);
    EXPECT_EQ(picture.height, 400);
}

// A user who asks for a length records that length: reaching it is the run's success.
TEST_F(Headless, GivenExplicitSecondsWhenNothingEndsTheShowThenTheRunStopsThereWithExitZero) {
    testing::internal::CaptureStderr();
    const int code =
        RunHeadless(Parse({"--headless", "--seconds", "2.50", "--clock", "00:00:00.00"}));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 0) << err;
    EXPECT_EQ(err, "titleshow: stopped at 2.50 s, as --seconds asked\n");
}

TEST_F(Headless, AnUnwritablePictureIsAnErrorBeforeTheShowStarts) {
    const auto missing = dir / "no-such-folder" / "x.png";
    EXPECT_EQ(RunHeadless(
                  Parse({"--headless", "--keys", "esc@1", "--png-at", "0.5:" + missing.string()})),
              2);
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
                                                       {"--audio-rate", "22050"}};
    for (const auto& args : bad) {
        std::string error;
        EXPECT_FALSE(ParseOptions(args, error)) << args[0];
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

TEST(CommandLine, TakesValuesInBothForms) {
    std::string error;
    auto o = ParseOptions({"--cpu-speed=16", "--keys", "p@2,up@3~1.5", "--cpu", "8086"}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_DOUBLE_EQ(o->cpuMhz, 16);
    EXPECT_EQ(o->cpu, CpuKind::i8086);
    ASSERT_EQ(o->keys.size(), 2u);
    EXPECT_EQ(o->keys[1].name, "up");
    EXPECT_DOUBLE_EQ(o->keys[1].at, 3);
    EXPECT_DOUBLE_EQ(o->keys[1].hold, 1.5);
}

TEST(CommandLine, HelpListsEveryOption) {
    const std::string help = HelpText();
    for (const char* name : {"--headless", "--dir",        "--cpu",     "--cpu-speed", "--clock",
                             "--opl",      "--keys",       "--seconds", "--png-at",    "--wav",
                             "--vgm",      "--dro",        "--video",   "--aspect",    "--scale",
                             "--filter",   "--fullscreen", "--speed",   "--help",      "--version"})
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
}

TEST(ScriptedKeys, CursorKeysCarryTheirPrefixAndHeldKeysRepeat) {
    EXPECT_EQ(MakeCodesForKeyName("up"), (std::vector<uint8_t>{0xE0, 0x48}));
    EXPECT_EQ(BreakCodesForKeyName("up"), (std::vector<uint8_t>{0xE0, 0xC8}));
    EXPECT_EQ(MakeCodesForKeyName("Esc"), (std::vector<uint8_t>{0x01}));

    // A key held for 1 s repeats its make code from 0.5 s on at 10.9 a second.
    Pc pc(testing_support::TestMachine());
    std::vector<uint8_t> bytes;
    const FarPtr recorder{0x0100, 0x2000};
    pc.PlaceRoutine(recorder, [&] {
        bytes.push_back(pc.In8(0x60));
        pc.Out8(0x20, 0x20);
    });
    pc.SetVector(0x09, recorder);
    ScheduleKeys(pc, {ScriptedKey{"g", 0.0, 1.0}});
    pc.Spend(pc.CyclesFor(1.5));
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(bytes.front(), 0x22);
    EXPECT_EQ(bytes.back(), 0xA2);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0x22), 1 + 6);  // 0.5 s of repeats
}

}  // namespace
}  // namespace ts
