// Hostile files in the show's directory: "standard.bnk" through the whole show, "test.rol"
// through the song loader and two passes, and the numbered record files. Every case keeps each
// write inside the buffer it belongs to and ends the way the show does with a good file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "music/music.h"
#include "resources/builtin.h"
#include "tests/support/entry_points.h"
#include "tests/support/scratch_dir.h"

namespace ts {
namespace {

using fuzz::ChipWatch;
using fuzz::MemoryGuard;
using Bytes = std::vector<uint8_t>;

constexpr uint16_t kBankHeader = 28;
constexpr uint16_t kNameRecord = 12;

Bytes BuiltInBank() {
    return Bytes(standard_bnk_data, standard_bnk_data + standard_bnk_size);
}
Bytes BuiltInSong() {
    return Bytes(title_rol_data, title_rol_data + title_rol_size);
}
Bytes Cut(Bytes b, size_t n) {
    b.resize(std::min(n, b.size()));
    return b;
}
void PutWord(Bytes& b, size_t at, uint16_t v) {
    if (b.size() < at + 2) b.resize(at + 2, 0);
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
uint16_t GetWord(const Bytes& b, size_t at) {
    return uint16_t(b[at] | (b[at + 1] << 8));
}

// What the bank segment must hold after the load: the file's first `taken` bytes over the
// built-in bank.
Bytes BankAfterLoad(const Bytes& file, size_t taken) {
    Bytes b = BuiltInBank();
    b.resize(kBankLayout.size, 0);
    std::copy_n(file.begin(), std::min(taken, file.size()), b.begin());
    return b;
}

// ---- "standard.bnk" through the whole show ------------------------------------------------

struct BankCase {
    const char* name;
    std::function<void(const std::filesystem::path&)> place;  // puts the file in the directory
    // Bytes of the file the load takes (SIZE_MAX: counts as missing, nothing taken).
    size_t taken;
    Bytes file;  // the file's bytes, for the expected bank
};

void PlaceBytes(const std::filesystem::path& dir, const Bytes& bytes) {
    fuzz::WriteFile(dir / "standard.bnk", bytes);
}

BankCase Bytes_(const char* name, Bytes bytes, size_t taken) {
    return {name, [bytes](const std::filesystem::path& d) { PlaceBytes(d, bytes); }, taken, bytes};
}

// A bank whose name records never end: every record number's low byte is nonzero to the end of
// the segment and beyond.
Bytes EndlessNameList() {
    Bytes b = Cut(BuiltInBank(), kBankHeader);
    while (b.size() < 9000) {
        const size_t n = (b.size() - kBankHeader) / kNameRecord;
        PutWord(b, b.size(), uint16_t(1 + n % 255));
        b.push_back(1);
        const char name[9] = {'N', 'A', 'M', char('A' + n % 26), 0, 0, 0, 0, 0};
        b.insert(b.end(), name, name + 9);
    }
    return b;
}

// The built-in bank with every record number replaced: 255 (beyond the 192 instruments) or 0
// for records 2 on (which ends the list after the first).
Bytes RecordNumbers(uint16_t number) {
    Bytes b = BuiltInBank();
    for (size_t at = kBankHeader; at + kNameRecord <= b.size(); at += kNameRecord) {
        if (b[at] == 0 && at > kBankHeader) break;  // the data begin
        PutWord(b, at, number);
    }
    return b;
}

Bytes HeaderCounts(uint16_t count) {
    Bytes b = BuiltInBank();
    PutWord(b, 8, count);
    PutWord(b, 10, count);
    return b;
}

const size_t kMissing = SIZE_MAX;

std::vector<BankCase> BankCases() {
    const Bytes bank = BuiltInBank();
    const size_t firstData = kBankHeader + kNameRecord * size_t(GetWord(bank, 8));
    Bytes big(70'000);
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 13);
    std::copy(bank.begin(), bank.end(), big.begin());
    return {
        Bytes_("Empty", {}, 0),
        Bytes_("OneByte", {0xEE}, 1),
        Bytes_("CutInTheHeader", Cut(bank, 10), 10),
        Bytes_("CutAfterTheHeader", Cut(bank, kBankHeader), kBankHeader),
        Bytes_("CutAfterTheFirstName", Cut(bank, kBankHeader + kNameRecord),
               kBankHeader + kNameRecord),
        Bytes_("CutInsideAName", Cut(bank, kBankHeader + 7 * kNameRecord + 5),
               kBankHeader + 7 * kNameRecord + 5),
        Bytes_("CutWhereTheDataBegin", Cut(bank, firstData), firstData),
        Bytes_("CutInsideARecord", Cut(bank, firstData + 30 * 7 + 13), firstData + 30 * 7 + 13),
        Bytes_("OneByteLongerThanTheSegment", Cut(big, kBankLayout.size + 1), kBankLayout.size),
        Bytes_("JustUnder64K", Cut(big, 65'535), kBankLayout.size),
        // The size is taken from the low 16 bits of the file's length.
        Bytes_("Exactly64K", Cut(big, 65'536), 0),
        Bytes_("Beyond64K", big, 70'000 - 65'536),
        Bytes_("NameListThatNeverEnds", EndlessNameList(), kBankLayout.size),
        Bytes_("RecordNumbersOutOfRange", RecordNumbers(255), kBankLayout.size),
        Bytes_("RecordNumbersZero", RecordNumbers(0), kBankLayout.size),
        Bytes_("HeaderCountsOf65535", HeaderCounts(65'535), kBankLayout.size),
        {"ReadOnlyCountsAsMissing",
         [bank](const std::filesystem::path& d) {
             PlaceBytes(d, Bytes(bank.size(), 0x5A));
             ::chmod((d / "standard.bnk").c_str(), 0444);
         },
         kMissing,
         {}},
        {"DirectoryCountsAsMissing",
         [](const std::filesystem::path& d) {
             std::filesystem::create_directory(d / "standard.bnk");
         },
         kMissing,
         {}},
        // Neither a device nor a pipe is read: one never ends, the other would wait for a writer.
        {"LinkToADeviceCountsAsMissing",
         [](const std::filesystem::path& d) {
             std::filesystem::create_symlink("/dev/zero", d / "standard.bnk");
         },
         kMissing,
         {}},
        {"NamedPipeCountsAsMissing",
         [](const std::filesystem::path& d) { ::mkfifo((d / "standard.bnk").c_str(), 0644); },
         kMissing,
         {}},
        {"UpperCaseNameIsTheSameFile",
         [bank](const std::filesystem::path& d) {
             fuzz::WriteFile(d / "STANDARD.BNK", Cut(bank, kBankHeader + kNameRecord));
         },
         kBankHeader + kNameRecord, Cut(bank, kBankHeader + kNameRecord)},
    };
}

class HostileBank : public ::testing::TestWithParam<BankCase> {};

// The whole show with the file in its directory: startup, some seconds of frames and music, Esc,
// the fade, text mode and the exit. Outside the image, the back buffer, video memory and the
// BIOS's own areas nothing changes; the load writes only the bank segment and the parse only its
// tables; every chip write names an OPL2 register.
TEST_P(HostileBank, GivenTheFileWhenTheShowRunsThenEveryWriteStaysInItsBufferAndEscEndsIt) {
    const BankCase& c = GetParam();
    const testing_support::ScratchDir dir("hostile");
    c.place(dir);
    Pc::Options o = fuzz::Machine(dir);
    Pc pc(o);
    ChipWatch chip;
    pc.AdLib().AddSink(&chip);
    Show show(pc);

    RunStartupStages(show, StartupStage::kVoiceDriver, StartupStage::kRandomSeed);
    {
        MemoryGuard load(pc);
        load.Allow(show.bankSegment);
        load.Allow(show.dataSegment, data::kBankIndex, kBankIndexEntries * kBankIndexEntrySize);
        load.Allow(show.dataSegment, data::kInstrumentTable,
                   kInstrumentRecords * kInstrumentRecordSize);
        RunStartupStage(show, StartupStage::kBank);
        EXPECT_EQ(load.Escaped(), "");
    }
    const auto segment = show.bankSegment.Bytes();
    const Bytes loaded(segment.begin(), segment.end());
    const Bytes expected = BankAfterLoad(c.file, c.taken == kMissing ? 0 : c.taken);
    EXPECT_TRUE(loaded == expected) << "the bank segment does not hold what the load should take";
    EXPECT_LE(show.music.instrumentCount, kBankIndexEntries);
    EXPECT_EQ(pc.Dos().OpenFileCount(), 0u);

    MemoryGuard run(pc);
    run.Allow(0, 0x600);  // vectors, the BIOS data area
    const uint32_t image = uint32_t(kLoadSegment) << 4;
    run.Allow(image, (uint32_t(show.backBuffer.Segment()) << 4) + kBackBufferLayout.size - image);
    run.Allow(uint32_t(kVideoSegment) << 4, 0x20000);  // graphics and text memory
    pc.Keyboard().QueueScanCode(pc.CyclesFor(8.0), 0x01);
    pc.Keyboard().QueueScanCode(pc.CyclesFor(8.1), 0x81);
    pc.SetPowerOffAt(pc.CyclesFor(60.0));
    int code = -1;
    uint64_t startupWrites = 0;
    try {
        RunStartupStages(show, StartupStage::kSongVoices, StartupStage::kFullPalette);
        startupWrites = chip.writes;
        MainLoop(show);
        Shutdown(show);
    } catch (const ProgramExit& e) {
        code = e.code;
    } catch (const PowerOff&) {
    }
    EXPECT_EQ(code, 0) << "Esc did not end the show";
    EXPECT_EQ(pc.Vga().Mode(), kModeText);
    EXPECT_EQ(run.Escaped(), "");
    EXPECT_EQ(chip.fault, "");
    EXPECT_GT(chip.writes - startupWrites, 200u) << "the song did not play";
    pc.AdLib().RemoveSink(&chip);
    ::chmod((dir / "standard.bnk").c_str(), 0755);
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Files, HostileBank, ::testing::ValuesIn(BankCases()),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- "test.rol" through the loader, the parse, the start-up and two passes ----------------

// Offsets in the built-in song: the tempo count, and the tracks of voice 1.
struct SongLayout {
    size_t tempoCount = 201;
    size_t voice1Length = 0;  // the note track's length word
    size_t voice1Notes = 0;
};

SongLayout LayoutOf(const Bytes& song) {
    SongLayout l;
    const size_t tempoEvents = GetWord(song, l.tempoCount);
    l.voice1Length = l.tempoCount + 2 + 6 * tempoEvents + 15;
    l.voice1Notes = l.voice1Length + 2;
    return l;
}

// The track offsets of voice v (0-10) as the parse walks them: note length word, instrument
// count, volume count, pitch count.
struct VoiceTracks {
    size_t length, instruments, volumes, pitches;
};
std::vector<VoiceTracks> TracksOf(const Bytes& song) {
    std::vector<VoiceTracks> out;
    size_t at = 201;
    at += 2 + 6 * size_t(GetWord(song, at));
    for (int v = 0; v < 11; ++v) {
        VoiceTracks t{};
        at += 15;
        t.length = at;
        const int16_t length = int16_t(GetWord(song, at));
        at += 2;
        for (int sum = 0; sum < length;) {
            sum += GetWord(song, at + 2);
            at += 4;
        }
        at += 15;
        t.instruments = at;
        at += 2 + 14 * size_t(GetWord(song, at));
        at += 15;
        t.volumes = at;
        at += 2 + 6 * size_t(GetWord(song, at));
        at += 15;
        t.pitches = at;
        at += 2 + 6 * size_t(GetWord(song, at));
        out.push_back(t);
    }
    return out;
}

struct SongCase {
    const char* name;
    Bytes file;
    size_t taken;  // bytes of the file the load takes into the song segment
};

std::vector<SongCase> SongCases() {
    const Bytes song = BuiltInSong();
    const auto tracks = TracksOf(song);
    const SongLayout l = LayoutOf(song);
    auto with = [&](std::function<void(Bytes&)> change) {
        Bytes b = song;
        change(b);
        return b;
    };
    Bytes big(70'000, 0x11);
    std::copy(song.begin(), song.end(), big.begin());
    const size_t all = kSongLayout.size;
    return {
        {"Empty", {}, 0},
        {"OneByte", {0x07}, 1},
        {"CutInTheHeader", Cut(song, 100), 100},
        {"CutAfterTheHeader", Cut(song, 201), 201},
        {"CutInTheTempoTrack", Cut(song, 201 + 5), 201 + 5},
        {"CutInTheFirstNoteTrack", Cut(song, l.voice1Notes + 10), l.voice1Notes + 10},
        {"CutAtTheFifthVoice", Cut(song, tracks[4].length), tracks[4].length},
        {"CutBeforeTheLastPitchCount", Cut(song, tracks[10].pitches), tracks[10].pitches},
        {"OversizedByOne", Cut(big, kSongLayout.size + 1), all},
        {"Oversized64K", big, 70'000 - 65'536},
        {"TempoCount65535", with([&](Bytes& b) { PutWord(b, l.tempoCount, 65'535); }), all},
        {"InstrumentCounts65535", with([&](Bytes& b) {
             for (const auto& t : tracks) PutWord(b, t.instruments, 65'535);
         }),
         all},
        {"InstrumentCounts32767",
         with([&](Bytes& b) { PutWord(b, tracks[0].instruments, 32'767); }), all},
        {"VolumeAndPitchCounts65535", with([&](Bytes& b) {
             for (const auto& t : tracks) {
                 PutWord(b, t.volumes, 65'535);
                 PutWord(b, t.pitches, 65'535);
             }
         }),
         all},
        {"NoteTrackLength65535", with([&](Bytes& b) { PutWord(b, tracks[0].length, 65'535); }),
         all},
        {"DurationsNeverReachTheLength", with([&](Bytes& b) {
             PutWord(b, tracks[0].length, 32'767);
             for (size_t at = l.voice1Notes; at + 4 <= b.size(); at += 4) PutWord(b, at + 2, 1);
         }),
         all},
        {"DurationsOfZero", with([&](Bytes& b) {
             for (size_t at = l.voice1Notes; at < tracks[0].instruments - 15; at += 4)
                 PutWord(b, at + 2, 0);
         }),
         all},
        {"NotesOutside12To107", with([&](Bytes& b) {
             const uint16_t notes[] = {1, 11, 108, 143, 144, 255, 1000, 65'535};
             size_t i = 0;
             for (const auto& t : tracks) {
                 for (size_t at = t.length + 2; at + 4 <= t.instruments - 15; at += 4)
                     PutWord(b, at, notes[i++ % std::size(notes)]);
             }
         }),
         all},
        {"PercussiveModeWithEveryVoice", with([&](Bytes& b) { b[53] = 0; }), all},
        {"ModeByteOtherThan0Or1", with([&](Bytes& b) { b[53] = 7; }), all},
    };
}

class HostileSong : public ::testing::TestWithParam<SongCase> {};

// The song replaces the built-in one as far as the file goes, the parse and the sequencer stay
// inside the song segment and their tables, every chip write names an OPL2 register, and the
// run ends within its tick limit.
TEST_P(HostileSong, GivenTheFileWhenItIsLoadedAndPlayedThenEveryWriteStaysInItsBuffer) {
    const SongCase& c = GetParam();
    const testing_support::ScratchDir dir("hostile");
    fuzz::WriteFile(dir / "test.rol", c.file);
    fuzz::Rig rig(dir);
    Show& show = rig.show;
    RunStartupStages(show, StartupStage::kVoiceDriver, StartupStage::kSongVoices);
    MemoryGuard guard(rig.pc);
    guard.Allow(0, 0x400);
    guard.Allow(show.songSegment);
    guard.Allow(show.dataSegment, data::kSongHeader, 201);
    guard.Allow(show.dataSegment, data::kVoiceStatus, 2);

    LoadSongFile(show);
    Bytes expected = BuiltInSong();
    expected.resize(kSongLayout.size, 0);
    std::copy_n(c.file.begin(), std::min(c.taken, c.file.size()), expected.begin());
    const auto segment = show.songSegment.Bytes();
    EXPECT_TRUE(Bytes(segment.begin(), segment.end()) == expected)
        << "the song segment does not hold what the load should take";

    ParseSong(show);
    for (const SongVoice& r : show.music.songVoices) {
        if (r.noteCount > 0) {
            EXPECT_LE(uint32_t(r.firstNote) + 4u * r.noteCount, kSongLayout.size)
                << "the note index reaches past the song segment";
        }
    }
    InitFm(show);
    const uint64_t before = rig.pc.Bios().TimerTicks();
    const int passes = fuzz::PlayTwoPasses(show);
    EXPECT_LE(rig.pc.Bios().TimerTicks() - before, fuzz::kSongTickLimit + 1);
    // An empty file leaves the built-in song, whose two passes take 2 x 1,175 timer ticks.
    if (c.file.empty()) {
        EXPECT_EQ(passes, 2);
        EXPECT_EQ(rig.pc.Bios().TimerTicks() - before, 2u * 1175u);
    }
    EXPECT_EQ(guard.Escaped(), "");
    EXPECT_EQ(rig.chip.fault, "");
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Files, HostileSong, ::testing::ValuesIn(SongCases()),
                         [](const auto& p) { return std::string(p.param.name); });

// A note track whose durations never reach its length takes every event to the end of the song
// segment, and the song still comes round to its next pass: the first note of duration 0 there
// ends the pass.
TEST(HostileSongPasses, GivenDurationsThatNeverReachTheLengthWhenPlayedThenTwoPassesEnd) {
    const testing_support::ScratchDir dir("hostile");
    Bytes song = Cut(BuiltInSong(), 201);
    song[53] = 1;
    PutWord(song, 201, 0);  // no tempo events
    song.resize(song.size() + 15, 0);
    PutWord(song, song.size(), 1000);
    for (const uint16_t note : {uint16_t(60), uint16_t(64), uint16_t(67)}) {
        PutWord(song, song.size(), note);
        PutWord(song, song.size(), 10);
    }
    song.resize(kSongLayout.size, 0);  // notes 0 of duration 0 to the end of the segment
    fuzz::WriteFile(dir / "test.rol", song);
    fuzz::Rig rig(dir);
    RunStartupStages(rig.show, StartupStage::kVoiceDriver, StartupStage::kSongVoices);
    LoadSongFile(rig.show);
    ParseSong(rig.show);
    const SongVoice& v1 = rig.show.music.songVoices[0];
    EXPECT_EQ(v1.firstNote + 4u * v1.noteCount, kSongLayout.size);
    InitFm(rig.show);
    EXPECT_EQ(fuzz::PlayTwoPasses(rig.show), 2);
    EXPECT_EQ(rig.chip.fault, "");
    std::filesystem::remove_all(dir);
}

// ---- The numbered record files ------------------------------------------------------------

struct RecordCase {
    const char* name;
    uint8_t number;
    size_t fileSize;
    bool loads;
};

class HostileRecordFile : public ::testing::TestWithParam<RecordCase> {};

// Files 1 to 9 fill their 28 bytes of the table (less when the file is shorter); any other
// number loads nothing, whatever files lie in the directory.
TEST_P(HostileRecordFile, GivenTheFileWhenItIsLoadedThenOnlyItsRecordChanges) {
    const RecordCase& c = GetParam();
    const testing_support::ScratchDir dir("hostile");
    Bytes file(c.fileSize);
    for (size_t i = 0; i < file.size(); ++i) file[i] = uint8_t(0xA0 + i);
    std::string name = "standard.bnk";
    for (char digit = '0'; digit <= '9'; ++digit) {
        name[4] = digit;
        fuzz::WriteFile(dir / name, file);
    }
    fuzz::Rig rig(dir);
    Show& show = rig.show;
    MemoryGuard guard(rig.pc);
    const uint16_t destination = uint16_t(data::kInstrumentTable + (c.number - 1) * 28);
    if (c.loads) {
        guard.Allow(show.dataSegment, destination, uint32_t(std::min<size_t>(c.fileSize, 28)));
        guard.Allow(show.dataSegment, data::kBankFileName + 4, 1);
    }
    show.music.instrumentFileNumber = c.number;
    LoadInstrumentFile(show);
    EXPECT_EQ(guard.Escaped(), "");
    if (c.loads && c.fileSize > 0) {
        EXPECT_EQ(show.dataSegment.Get(destination), 0xA0);
        EXPECT_EQ(
            show.dataSegment.Get(uint32_t(destination + std::min<size_t>(c.fileSize, 28) - 1)),
            uint8_t(0xA0 + std::min<size_t>(c.fileSize, 28) - 1));
    }
    EXPECT_EQ(rig.pc.Dos().OpenFileCount(), 0u);
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Files, HostileRecordFile,
                         ::testing::Values(RecordCase{"NumberZero", 0, 28, false},
                                           RecordCase{"NumberTen", 10, 28, false},
                                           RecordCase{"Number255", 255, 28, false},
                                           RecordCase{"One", 1, 28, true},
                                           RecordCase{"NineEmpty", 9, 0, true},
                                           RecordCase{"NineOneByte", 9, 1, true},
                                           RecordCase{"NineOversized", 9, 70'000, true}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace ts
