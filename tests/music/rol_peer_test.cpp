// An independent reader agrees with ours: AdPlug's ROL player plays the built-in song with the
// built-in bank, and the notes it keys on, voice by voice and in order, are the notes our
// sequencer keys on in one pass. (Its timing follows the song's tempo, ours the timer tick; only
// the order and the pitches are compared.)
#include <adplug/fprovide.h>
#include <adplug/opl.h>
#include <gtest/gtest.h>
#include <strings.h>

// The player's header compares names with the DOS library's stricmp.
#define stricmp strcasecmp
#include <adplug/rol.h>
#undef stricmp

#include <map>

#include "music/music.h"
#include "platform/opl_registers.h"
#include "shell/shell.h"
#include "tests/music/music_fixture.h"

namespace ts {
namespace {

using namespace testing_support;

// An OPL that only records what the player writes.
class LoggingOpl : public Copl {
  public:
    void write(int reg, int val) override {
        if (currChip == 0) log.push_back({0, uint8_t(reg), uint8_t(val)});
    }
    void init() override {}
    std::vector<RegisterLog::Write> log;
};

// The pitch of a key-on as block and the nearest semitone of the F-number: a note number on
// the scale where 60 is block 4's C.
int NoteOf(uint8_t keyBlock, uint8_t fnumLow) {
    static constexpr int kTable[12] = {0x157, 0x16B, 0x181, 0x198, 0x1B1, 0x1C9,
                                       0x1E5, 0x201, 0x221, 0x241, 0x263, 0x287};
    const int fnum = opl::FNumber(fnumLow, keyBlock);
    const int block = opl::Block(keyBlock);
    int best = 0;
    for (int s = 1; s < 12; ++s) {
        if (std::abs(kTable[s] - fnum) < std::abs(kTable[best] - fnum)) best = s;
    }
    return 12 * (block + 1) + best;
}

// Per voice, the key-ons in order: the note for melodic voices, the bass drum and the tom-tom;
// only the count for the snare, the top cymbal and the hi-hat, whose pitch is fixed.
std::map<int, std::vector<int>> NotesByVoice(const std::vector<RegisterLog::Write>& writes) {
    std::map<int, std::vector<int>> out;
    for (const KeyOn& k : KeyOns(writes)) {
        const bool pitched = !(k.voice == 8 || k.voice == 10 || k.voice == 11);
        out[k.voice].push_back(pitched ? NoteOf(k.keyBlock, k.fnumLow) : 0);
    }
    return out;
}

TEST(RolPeer, GivenTheBuiltInSongAndBankThenAdPlugsPlayerKeysOnTheSameNotesPerVoice) {
    MusicRig rig("peer");
    // The built-in song and bank as the image holds them, beside each other on disk.
    const auto song = rig.show.songSegment.Bytes().first(kSongStoredSize);
    const auto bank = rig.show.bankSegment.Bytes();
    WriteFile(rig.dir / "title.rol", {song.begin(), song.end()});
    WriteFile(rig.dir / "standard.bnk", {bank.begin(), bank.end()});

    LoggingOpl opl;
    CrolPlayer player(&opl);
    ASSERT_TRUE(player.load((rig.dir / "title.rol").string(), CProvider_Filesystem()));
    player.rewind(0);
    opl.log.clear();
    int updates = 0;
    while (player.update() && updates < 100'000) ++updates;
    ASSERT_LT(updates, 100'000) << "the player never reached the end of the song";
    const auto theirs = NotesByVoice(opl.log);

    // One pass of ours, from the first song tick to the rewind.
    RunStartupStages(rig.show, StartupStage::kBank, StartupStage::kFm);
    rig.log.Clear();
    rig.show.music.musicRunning = 1;
    for (int t = 0; t < 1175; ++t) TimerTickHandler(rig.show);
    const auto ours = NotesByVoice(rig.log.writes);

    size_t total = 0;
    for (int v = 1; v <= 11; ++v) {
        const auto a = ours.count(v) ? ours.at(v) : std::vector<int>{};
        const auto b = theirs.count(v) ? theirs.at(v) : std::vector<int>{};
        EXPECT_EQ(a, b) << "voice " << v;
        total += a.size();
    }
    EXPECT_EQ(total, 1232u);
}

}  // namespace
}  // namespace ts
