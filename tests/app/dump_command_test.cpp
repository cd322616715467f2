// titleshow dump: the arguments and their errors, the dumps of the built-in bank and song as the
// command prints them, and the roll it writes.
#include "app/private/dump_command.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "diag/dumps.h"
#include "diag/piano_roll.h"
#include "formats/png_writer.h"
#include "shell/shell.h"
#include "tests/support/song_files.h"
#include "tests/support/text_rig.h"

namespace ts {
namespace {

using namespace testing_support;

TEST(ParseDumpArgs, GivenBadWordsOrNumbersThenItRefusesWithOneLine) {
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"nothing"},
        {"BANK"},
        {"record"},
        {"record", "480"},
        {"record", "-1"},
        {"record", "1x"},
        {"bytes", "0"},
        {"bytes", "10"},
        {"bytes", ""},
        {"bank", "extra"},
        {"roll"},
        {"roll", "roll.txt"},  // a roll is a PNG picture
        {"roll", "roll"},
        {"song"},
        {"song", "song.png"},  // the song is a VGM chip log
        {"--frob", "bank"},
        {"bank", "--dir"},
        {"bank", "--dir", "/nonexistent/folder/for/dump"},
    };
    for (const auto& args : bad) {
        std::string error;
        EXPECT_FALSE(ParseDumpArgs(args, error).has_value()) << ::testing::PrintToString(args);
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_EQ(RunDumpCommand(args), 2) << ::testing::PrintToString(args);
    }
}

TEST(ParseDumpArgs, GivenAWordWithControlBytesThenTheRefusalQuotesItAsTheCommandLineDoes) {
    // What the user wrote comes back quoted, its escape sequences shown as '?': printed as they
    // are they would recolour or retitle the terminal.
    const struct {
        std::vector<std::string> args;
        std::string shown;
    } cases[] = {
        {{"x\x1b[31mRED"}, "unknown WHAT 'x?[31mRED'"},
        {{"--frob\x1b[2J", "bank"}, "unknown option '--frob?[2J'"},
        {{"bank", "\x1b]0;title\x07"}, "unexpected argument '?]0;title?'"},
        {{"record", "4\x1b[1m"}, "not '4?[1m'"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseDumpArgs(c.args, error).has_value());
        EXPECT_NE(error.find(c.shown), std::string::npos) << error;
        EXPECT_TRUE(std::none_of(error.begin(), error.end(), [](char ch) {
            return uint8_t(ch) < 0x20 || ch == 0x7F;
        })) << error;
    }
}

TEST(RunDumpCommand, GivenARollThenItSaysWhereItWroteAndAnUnwritablePathIsAUsageError) {
    const ScratchDir scratch("roll");
    const std::string file = (scratch.Path() / "Roll.PNG").string();
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunDumpCommand({"roll", file}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "titleshow: wrote " + file + "\n");
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunDumpCommand({"roll", (scratch.Path() / "missing" / "roll.png").string()}), 2);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot write"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(scratch.Path() / "missing"));
}

TEST(ParseDumpArgs, GivenEachKindOfDumpThenItKeepsWhatNumberFolderAndResolution) {
    const auto dir = std::filesystem::temp_directory_path();
    std::string error;
    auto r = ParseDumpArgs({"record", "479"}, error);
    ASSERT_TRUE(r) << error;
    EXPECT_EQ(r->subject, DumpSubject::kRecord);
    EXPECT_EQ(r->number, 479);
    EXPECT_FALSE(r->resolved);
    r = ParseDumpArgs({"--resolved", "bytes", "9", "--dir", dir.string()}, error);
    ASSERT_TRUE(r) << error;
    EXPECT_EQ(r->subject, DumpSubject::kBytes);
    EXPECT_EQ(r->number, 9);
    EXPECT_TRUE(r->resolved);
    EXPECT_EQ(r->dir, dir);
    r = ParseDumpArgs({"roll", "out.png", "--dir=" + dir.string()}, error);
    ASSERT_TRUE(r) << error;
    EXPECT_EQ(r->file, "out.png");
    EXPECT_EQ(r->dir, dir);
    r = ParseDumpArgs({"song", "Song.VGM"}, error);
    ASSERT_TRUE(r) << error;
    EXPECT_EQ(r->subject, DumpSubject::kSong);
    EXPECT_EQ(r->file, "Song.VGM");
    for (const char* what : {"bank", "words", "tempo", "events"}) {
        r = ParseDumpArgs({what}, error);
        ASSERT_TRUE(r) << what << ": " << error;
        EXPECT_EQ(DumpSubjectName(r->subject), what);
    }
}

// A dump of the show whose current directory is the test's scratch folder.
DumpRequest Request(const ScratchDir& scratch, DumpSubject subject, uint16_t number = 0,
                    bool resolved = false) {
    DumpRequest r;
    r.subject = subject;
    r.number = number;
    r.resolved = resolved;
    r.dir = scratch.Path();
    return r;
}

TEST(RunTextDump, GivenTheBuiltInSongThenTempoAndEventsPrintTheirLinesAndAnEmptyLine) {
    ScratchDir scratch{"dump"};
    EXPECT_EQ(RunTextDump(Request(scratch, DumpSubject::kTempo)), "0\n\n");
    EXPECT_EQ(RunTextDump(Request(scratch, DumpSubject::kEvents)),
              "0 eldrum1  280 hvymetl2 552 hvymetl2\n\n");
}

TEST(RunTextDump, GivenTheBuiltInBankThenBankListsAll192EntriesFrom0ABASS1) {
    ScratchDir scratch{"dump"};
    const std::string text = RunTextDump(Request(scratch, DumpSubject::kBank));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 192);
    EXPECT_EQ(text.substr(0, 10), "\n0 ABASS1\n");
}

TEST(RunTextDump, GivenResolvedThenTheEventsShowTheirRecordReferencesAsGlyphs) {
    ScratchDir scratch{"dump"};
    const DumpRequest request = Request(scratch, DumpSubject::kEvents, 0, true);
    Pc pc(TestMachine(kNoon, request.dir));
    Show show(pc);
    RunStartupStages(show, StartupStage::kBank, StartupStage::kFm);
    const SongVoice& v1 = show.music.songVoices[0];
    std::string expected;
    for (int i = 0; i < 3; ++i) {
        const uint16_t event = uint16_t(v1.firstInstrument + 14 * i);
        expected += std::to_string(show.songSegment.GetWord(event)) + " ";
        for (uint16_t k = 0; k < 9; ++k)
            expected += Cp437ToUtf8(show.songSegment.Get(uint16_t(event + 2 + k)));
    }
    while (expected.back() == ' ') expected.pop_back();
    const std::string text = RunTextDump(request);
    EXPECT_EQ(text, expected + "\n\n");
    EXPECT_NE(text.find("DRUM1"), std::string::npos);
    EXPECT_EQ(text.find("eldrum1"), std::string::npos);
}

TEST(RunTextDump, GivenBytesNThenItShowsThe28BytesFromTheTableAt28TimesNMinus1) {
    ScratchDir scratch{"dump"};
    // "bytes 1" covers the first 28 bytes of record 0; "bytes 2" starts with record 0's last two.
    auto numbers = [](const std::string& text) {
        std::vector<std::string> out;
        std::string current;
        for (char c : text) {
            if (c == ' ' || c == '\n') {
                if (!current.empty()) out.push_back(current);
                current.clear();
            } else {
                current += c;
            }
        }
        return out;
    };
    const auto record0 = numbers(RunTextDump(Request(scratch, DumpSubject::kRecord, 0)));
    const auto record1 = numbers(RunTextDump(Request(scratch, DumpSubject::kRecord, 1)));
    const auto bytes1 = numbers(RunTextDump(Request(scratch, DumpSubject::kBytes, 1)));
    const auto bytes2 = numbers(RunTextDump(Request(scratch, DumpSubject::kBytes, 2)));
    ASSERT_EQ(record0.size(), 30u);
    ASSERT_EQ(record1.size(), 30u);
    ASSERT_EQ(bytes1.size(), 28u);
    ASSERT_EQ(bytes2.size(), 28u);
    EXPECT_EQ(bytes1, std::vector<std::string>(record0.begin(), record0.begin() + 28));
    std::vector<std::string> expected(record0.begin() + 28, record0.end());
    expected.insert(expected.end(), record1.begin(), record1.begin() + 26);
    EXPECT_EQ(bytes2, expected);
    EXPECT_NE(record0, record1);
}

TEST(RunTextDump, GivenAStandardBnkInTheFolderThenTheBankDumpListsItsNames) {
    ScratchDir scratch{"dump"};
    DumpRequest request = Request(scratch, DumpSubject::kBank);
    WriteFile(request.dir / "standard.bnk", MakeBank({{"piano"}, {"Zz"}}));
    EXPECT_EQ(RunTextDump(request), "\n0 piano\n1 Zz\n");
}

TEST(WriteSongRoll, GivenTheBuiltInSongThenThePngHoldsTheDrawnRollAndIsTheSameOnEveryRun) {
    ScratchDir scratch{"roll"};
    const auto first = scratch.Path() / "a.png";
    const auto second = scratch.Path() / "b.png";
    std::string error;
    ASSERT_TRUE(WriteSongRoll(scratch.Path(), first, error)) << error;
    ASSERT_TRUE(WriteSongRoll(scratch.Path(), second, error)) << error;
    Pc::Picture read;
    ASSERT_TRUE(ReadPng(first, read, error)) << error;
    Pc pc(TestMachine(kNoon, scratch.Path()));
    Show show(pc);
    const Pc::Picture drawn = DrawSongRoll(RecordSongRollFromStart(show));
    EXPECT_EQ(read.width, drawn.width);
    EXPECT_EQ(read.height, drawn.height);
    EXPECT_TRUE(read.rgb == drawn.rgb);
    auto bytes = [](const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(bytes(first), bytes(second));
}

TEST(WriteSongRoll, GivenAnUnwritablePathThenItFailsWithAnError) {
    ScratchDir scratch{"roll"};
    std::string error;
    EXPECT_FALSE(WriteSongRoll(scratch.Path(), scratch.Path() / "missing" / "roll.png", error));
    EXPECT_FALSE(error.empty());
    // A roll that cannot be written is refused before it is drawn, as bad usage.
    EXPECT_EQ(RunDumpCommand({"roll", (scratch.Path() / "missing" / "roll.png").string(), "--dir",
                              scratch.Path().string()}),
              2);
}

}  // namespace
}  // namespace ts
