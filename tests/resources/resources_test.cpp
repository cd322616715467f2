// The built-in assets: rebuilt from their sources they come out byte for byte as committed, and
// the committed bytes hold every fact the show relies on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

// AdPlug's ROL header names the DOS spelling of the case-blind compare.
#include <strings.h>
#define stricmp strcasecmp
#include <adplug/fprovide.h>
#include <adplug/opl.h>
#include <adplug/rol.h>
#undef stricmp

#include <png.h>

#include "tests/support/little_endian.h"
#include "tests/support/scratch_dir.h"
#include "tools/lib/asset_build.h"
#include "tools/lib/bank_format.h"
#include "tools/lib/song_format.h"
#include "tools/lib/sprite_codec.h"
#include "tools/lib/title_art.h"

namespace fs = std::filesystem;
using namespace ts::assets;

namespace {

const fs::path kResources = fs::path(TITLESHOW_SOURCE_DIR) / "resources";

std::vector<uint8_t> Committed(const std::string& name) {
    return ReadFileBytes(kResources / name);
}

using ts::testing_support::U16;
using ts::testing_support::U32;
float F32(const std::vector<uint8_t>& b, std::size_t at) {
    uint32_t u = U32(b, at);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

std::string Upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// ---- Rebuilding from the sources ----------------------------------------------------------

class RebuiltAsset : public testing::TestWithParam<const char*> {};

TEST_P(RebuiltAsset, WhenRebuiltFromItsSourcesThenItIsByteIdenticalToTheCommittedFile) {
    std::vector<uint8_t> rebuilt = BuildAsset(GetParam(), kResources);
    std::vector<uint8_t> committed = Committed(GetParam());
    ASSERT_EQ(rebuilt.size(), committed.size());
    auto diff = std::mismatch(rebuilt.begin(), rebuilt.end(), committed.begin());
    EXPECT_TRUE(diff.first == rebuilt.end())
        << "first difference at byte " << (diff.first - rebuilt.begin())
        << "; rebuild with: make_assets resources";
}

// "title.rol" -> "TitleRol", "icons/titleshow-16.png" -> "IconsTitleshow16Png"
std::string AssetTestName(const testing::TestParamInfo<const char*>& param) {
    std::string n;
    bool upper = true;
    for (const char* c = param.param; *c; ++c) {
        if (*c == '.' || *c == '/' || *c == '-') {
            upper = true;
            continue;
        }
        n += upper ? char(std::toupper(*c)) : *c;
        upper = false;
    }
    return n;
}

INSTANTIATE_TEST_SUITE_P(EveryEmbeddedFile, RebuiltAsset, testing::ValuesIn(kAssetFiles),
                         AssetTestName);
INSTANTIATE_TEST_SUITE_P(EveryIcon, RebuiltAsset, testing::ValuesIn(kIconFiles), AssetTestName);

// ---- Palette --------------------------------------------------------------------------------

TEST(BuiltInPalette, GivenTheFileThenIts256EntriesAre6BitWithFixedBlackWhiteDarkGreyAnd252Colours) {
    std::vector<uint8_t> pal = Committed("palette.bin");
    ASSERT_EQ(pal.size(), 768u);
    EXPECT_TRUE(std::all_of(pal.begin(), pal.end(), [](uint8_t v) { return v <= 63; }));
    auto entry = [&](int i) {
        return std::vector<uint8_t>(pal.begin() + i * 3, pal.begin() + i * 3 + 3);
    };
    EXPECT_EQ(entry(0), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(entry(1), (std::vector<uint8_t>{63, 63, 63}));
    EXPECT_EQ(entry(255), (std::vector<uint8_t>{3, 3, 3}));
    std::set<std::vector<uint8_t>> distinct;
    for (int i = 0; i < 256; ++i) distinct.insert(entry(i));
    EXPECT_EQ(distinct.size(), 252u);
}

// ---- Picture --------------------------------------------------------------------------------

TEST(BuiltInPicture, GivenTheFileThenExactly967TransparentPixelsLieInColumns6To319AndRows14To199) {
    std::vector<uint8_t> pic = Committed("picture.bin");
    ASSERT_EQ(pic.size(), 64'000u);
    int count = 0, minX = 320, maxX = -1, minY = 200, maxY = -1;
    std::set<int> rows;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (pic[std::size_t(y * 320 + x)] != 255) continue;
            ++count;
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
            rows.insert(y);
        }
    }
    EXPECT_EQ(count, 967);
    EXPECT_GE(minX, 6);
    EXPECT_LE(maxX, 319);
    EXPECT_GE(minY, 14);
    EXPECT_LE(maxY, 199);
    // Scattered, not a block: across the width, on many rows, in the night sky above and on
    // the floor below.
    EXPECT_GT(rows.size(), 40u);
    EXPECT_LT(*rows.begin(), 40);
    EXPECT_GT(*rows.rbegin(), 150);
    EXPECT_LT(minX, 60);
    EXPECT_GT(maxX, 260);
}

TEST(BuiltInPicture, GivenTheTransparentPixelsThenTheyLieInDarkSurroundingsWhereBlackLooksRight) {
    // Nothing but the picture draws outside the animation's area, so a transparent pixel there
    // shows the cleared back buffer, black, for the whole show: it belongs among dark pixels.
    std::vector<uint8_t> pic = Committed("picture.bin");
    std::vector<uint8_t> pal = Committed("palette.bin");
    auto dark = [&](uint8_t c) {
        return c == 255 || pal[c * 3u] + pal[c * 3u + 1] + pal[c * 3u + 2] <= 30;
    };
    int misplaced = 0;
    for (int y = 1; y < 199; ++y) {
        for (int x = 1; x < 319; ++x) {
            if (pic[std::size_t(y * 320 + x)] != 255) continue;
            EXPECT_FALSE(x >= kFrameX && x < kFrameX + kFrameWidth && y >= kFrameY &&
                         y < kFrameY + kFrameHeight);
            int darkNeighbours = 0;
            for (int d : {-321, -320, -319, -1, 1, 319, 320, 321}) {
                darkNeighbours += dark(pic[std::size_t(y * 320 + x + d)]) ? 1 : 0;
            }
            misplaced += darkNeighbours >= 4 ? 0 : 1;
        }
    }
    EXPECT_EQ(misplaced, 0);
}

TEST(BuiltInPicture, GivenTheFloorGridThenEveryPieceOfALongLineJoinsTheLineAndNoneIsOnTheCentre) {
    // The floor's long lines run from the bottom of the screen to the vanishing point above
    // column 160; the cross lines run from side to side. A piece of a long line on one row is
    // short and always touches the line in the row above or below (or something drawn over the
    // floor). The centre line runs exactly between columns 159 and 160 and has no pixels of its
    // own: a piece there is a stray dash of rounding (two were, on rows 158 and 182).
    const std::vector<uint8_t> pic = Committed("picture.bin");
    auto at = [&](int x, int y) { return pic[std::size_t(y * 320 + x)]; };
    auto grid = [](uint8_t c) { return c >= 240 && c < 248; };  // the magenta ramp
    constexpr int kCrossLine = 20;  // wider than any long line's piece of a row
    for (int y = 141; y < 196; ++y) {
        for (int x = 4; x < 316;) {
            if (!grid(at(x, y))) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < 316 && grid(at(x, y))) ++x;
            if (x - start >= kCrossLine) continue;
            EXPECT_FALSE(start <= 160 && x > 159)
                << "a piece of " << x - start << " at (" << start << ", " << y << ") on the centre";
            bool joined = false;
            for (int xx = start - 1; xx <= x; ++xx) {
                for (int dy = -1; dy <= 1; ++dy) {
                    const uint8_t c = at(xx, y + dy);
                    joined |= (dy != 0 && grid(c)) || (!grid(c) && c != 0 && c != 255);
                }
            }
            EXPECT_TRUE(joined) << "a stray piece of " << x - start << " at (" << start << ", " << y
                                << ")";
        }
    }
}

// ---- Animation ------------------------------------------------------------------------------

struct FrameFacts {
    int offset, bytes, skips, literals, fills;
};

TEST(BuiltInAnimation, GivenTheSegmentThenItsFourFramesHaveTheirExactOffsetsSizesAndRunCounts) {
    const FrameFacts facts[] = {{0, 7173, 14, 407, 473},
                                {7173, 7190, 14, 392, 460},
                                {14363, 7191, 14, 391, 459},
                                {21554, 7161, 0, 408, 475}};
    std::vector<uint8_t> seg = Committed("animation.bin");
    ASSERT_EQ(seg.size(), 28'720u);
    std::vector<uint8_t> pic = Committed("picture.bin");
    for (const FrameFacts& f : facts) {
        SCOPED_TRACE("frame at " + std::to_string(f.offset));
        SpriteStats s = DecodeSprite(std::span(seg).subspan(std::size_t(f.offset)));
        EXPECT_EQ(s.width, 84);
        EXPECT_EQ(s.height, 106);
        EXPECT_EQ(s.bytes, f.bytes);
        EXPECT_EQ(s.skips, f.skips);
        EXPECT_EQ(s.literals, f.literals);
        EXPECT_EQ(s.fills, f.fills);
        EXPECT_EQ(s.minRunsPerRow, 2);
        EXPECT_EQ(s.maxRunsPerRow, 18);
        EXPECT_EQ(s.longestRun, 66);
        EXPECT_GE(s.shortestFill, 3);
        EXPECT_FALSE(s.skipAtRowEdge);
        EXPECT_TRUE(std::none_of(s.pixels.begin(), s.pixels.end(), [](int p) { return p == 255; }));
        // Under a Skip the picture shows through: it must hold the frame's own backdrop there,
        // not a transparent pixel.
        for (int y = 0; y < 106; ++y) {
            for (int x = 0; x < 84; ++x) {
                if (s.pixels[std::size_t(y * 84 + x)] == kSkipPixel) {
                    EXPECT_NE(pic[std::size_t((39 + y) * 320 + 33 + x)], 255);
                }
            }
        }
    }
    EXPECT_TRUE(std::all_of(seg.begin() + 28'715, seg.end(), [](uint8_t b) { return b == 0; }));
}

TEST(BuiltInAnimation, GivenFramesDrawnInALoopThenEachStepChangesAboutAsMuchAsTheNext) {
    // One smooth motion: consecutive frames differ by similar amounts, the step from the last
    // frame back to the first included, and no frame repeats another.
    std::vector<uint8_t> seg = Committed("animation.bin");
    std::vector<std::vector<int>> frames;
    std::size_t at = 0;
    for (int f = 0; f < 4; ++f) {
        SpriteStats s = DecodeSprite(std::span(seg).subspan(at));
        at += std::size_t(s.bytes);
        frames.push_back(s.pixels);
    }
    std::vector<int> steps;
    for (int f = 0; f < 4; ++f) {
        const auto& a = frames[std::size_t(f)];
        const auto& b = frames[std::size_t((f + 1) % 4)];
        int changed = 0;
        for (std::size_t i = 0; i < a.size(); ++i)
            changed += a[i] != b[i] && a[i] != kSkipPixel && b[i] != kSkipPixel;
        steps.push_back(changed);
    }
    auto [lo, hi] = std::minmax_element(steps.begin(), steps.end());
    EXPECT_GT(*lo, 200);
    EXPECT_LT(*hi, *lo * 3 / 2);
}

TEST(BuiltInAnimation, GivenTheSkipsOfTheFirstThreeFramesThenThePictureShowsWhatTheLastFrameDraws) {
    // Frame 4 draws every pixel; where the others skip, the picture below holds the same
    // pixels, so a skipped patch cannot be told from a drawn one.
    std::vector<uint8_t> seg = Committed("animation.bin");
    std::vector<uint8_t> pic = Committed("picture.bin");
    SpriteStats last = DecodeSprite(std::span(seg).subspan(21'554));
    int skipped = 0;
    for (std::size_t offset : {0u, 7'173u, 14'363u}) {
        SpriteStats s = DecodeSprite(std::span(seg).subspan(offset));
        for (int y = 0; y < 106; ++y) {
            for (int x = 0; x < 84; ++x) {
                std::size_t i = std::size_t(y * 84 + x);
                if (s.pixels[i] != kSkipPixel) continue;
                ++skipped;
                EXPECT_EQ(pic[std::size_t((39 + y) * 320 + 33 + x)], last.pixels[i]);
            }
        }
    }
    EXPECT_GT(skipped, 0);
}

TEST(SpriteEncoder, GivenCountsTheImageCannotMeetThenItRefusesWithTheReason) {
    SpriteImage flat{84, 4, std::vector<int>(84 * 4, 7)};
    SpriteTarget t{.bytes = 400, .skips = 0, .literals = 40, .fills = 2};
    try {
        EncodeSprite(flat, t);
        FAIL() << "encoded";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("sprite encoding"), std::string::npos);
    }
}

TEST(SpriteEncoder, GivenAnImageWithSkipsThenTheRunsItWritesDecodeToTheSameImage) {
    SpriteImage img{20, 3, {}};
    for (int i = 0; i < 60; ++i)
        img.pixels.push_back(i % 20 < 8 ? 5 : (i % 20 > 12 ? i % 7 : kSkipPixel));
    // 3 rows of: Fill 8, Skip 5, Literal 7 -> 2 + 3 * (3 + 2 + 9) bytes.
    SpriteTarget t{.bytes = 44,
                   .skips = 3,
                   .literals = 3,
                   .fills = 3,
                   .longestRun = 8,
                   .minRunsPerRow = 3,
                   .maxRunsPerRow = 3};
    std::vector<uint8_t> bytes = EncodeSprite(img, t);
    SpriteStats s = DecodeSprite(bytes);
    EXPECT_EQ(s.pixels, img.pixels);
    EXPECT_EQ(s.bytes, 44);
}

// ---- Bank -----------------------------------------------------------------------------------

TEST(BuiltInBank, GivenTheFileThenItsHeaderNameListAndDataLieWhereTheShowReadsThem) {
    std::vector<uint8_t> b = Committed("standard.bnk");
    ASSERT_EQ(b.size(), 8'096u);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[1], 0);
    EXPECT_EQ(std::string(b.begin() + 2, b.begin() + 8), "ADLIB-");
    EXPECT_EQ(U16(b, 8), 176u);
    EXPECT_EQ(U16(b, 10), 192u);
    EXPECT_EQ(U32(b, 12), 28u);
    EXPECT_EQ(U32(b, 16), 2332u);
    EXPECT_TRUE(std::all_of(b.begin() + 20, b.begin() + 28, [](uint8_t v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(b.begin() + 8092, b.end(), [](uint8_t v) { return v == 0; }));
    EXPECT_EQ(b[2332], 0) << "record 0 is melodic, so its mode byte ends the show's name walk";

    std::vector<std::string> names;
    std::set<int> records;
    for (int i = 0; i < 192; ++i) {
        std::size_t at = 28 + std::size_t(i) * 12;
        const char* n = reinterpret_cast<const char*>(&b[at + 3]);
        names.emplace_back(n, strnlen(n, 9));
        if (i > 0) {
            EXPECT_NE(b[at], 0) << "name record " << i << " would end the list early";
        }
        EXPECT_EQ(b[at + 2], i < 176 ? 1 : 0);
        records.insert(int(U16(b, at)));
    }
    EXPECT_EQ(records.size(), 192u) << "every entry has a record of its own";
    EXPECT_EQ(names[0], "ABASS1");
    EXPECT_EQ(U16(b, 28), 0u);
    std::vector<std::string> used(names.begin(), names.begin() + 176);
    EXPECT_TRUE(std::is_sorted(
        used.begin(), used.end(),
        [](const std::string& x, const std::string& y) { return Upper(x) < Upper(y); }));
    EXPECT_EQ(std::set<std::string>(used.begin(), used.end()).size(), 176u);
    for (int i = 176; i < 192; ++i) EXPECT_EQ(names[std::size_t(i)], "");
    std::vector<uint8_t> zero(30, 0);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 2332 + 176 * 30, b.begin() + 2332 + 177 * 30), zero);
}

TEST(BuiltInBank, GivenTheNamedInstrumentsThenTheyHaveTheirRecordNumbersAndPercussionVoices) {
    Bank bank = ReadBank(Committed("standard.bnk"));
    std::map<std::string, BankInstrument> by;
    for (const BankInstrument& e : bank.entries) by[e.name] = e;
    struct Want {
        const char* name;
        int record, percussion;
    };
    const Want wants[] = {{"ABASS1", 0, 0},     {"BDRUM1", 14, 6},  {"CYMBAL1", 27, 9},
                          {"BELLS", 16, 0},     {"HIHAT1", 65, 10}, {"PIANO1", 95, 0},
                          {"POPBASS1", 101, 0}, {"SNARE1", 113, 7}, {"TOM1", 135, 8},
                          {"GONG", 169, 0}};
    for (const Want& w : wants) {
        ASSERT_TRUE(by.count(w.name)) << w.name;
        EXPECT_EQ(by[w.name].record, w.record) << w.name;
        EXPECT_EQ(by[w.name].percussion, w.percussion) << w.name;
    }
    for (const BankInstrument& e : bank.entries) {
        if (!e.used) continue;
        bool drum = e.percussion != 0;
        EXPECT_TRUE(e.percussion == 0 || (e.percussion >= 6 && e.percussion <= 10)) << e.name;
        EXPECT_EQ(e.mode, drum ? 1 : 0) << e.name;
    }
}

TEST(BuiltInBank, GivenThePresetInstrumentsThenTheirParametersGiveTheChipTheListedRegisterValues) {
    // Register values as the timbre programming writes them: 20h, 40h, 60h, 80h per operator.
    auto regs = [](const OperatorValues& o) {
        const ts::opl::OperatorBytes b = ts::opl::PackOperator(OperatorSettingsOf(o, 0));
        return std::vector<int>{b.tremoloVibrato, b.level, b.attackDecay, b.sustainRelease};
    };
    Bank bank = ReadBank(Committed("standard.bnk"));
    std::map<std::string, BankInstrument> by;
    for (const BankInstrument& e : bank.entries) by[e.name] = e;
    const BankInstrument& piano = by["PIANO1"];
    EXPECT_EQ(FeedbackConnectionRegister(piano.modulator), 0x00);
    EXPECT_EQ(regs(piano.carrier), (std::vector<int>{0x09, 0x03, 0x13, 0xA7}));
    EXPECT_EQ(regs(piano.modulator), (std::vector<int>{0x0A, 0x02, 0x24, 0x98}));
    EXPECT_EQ(piano.carrierWave, 0);
    EXPECT_EQ(piano.modulatorWave, 0);
    const BankInstrument& kick = by["BDRUM1"];
    EXPECT_EQ(FeedbackConnectionRegister(kick.modulator), 0x00);
    EXPECT_EQ(regs(kick.carrier), (std::vector<int>{0x00, 0x00, 0xD6, 0x4F}));
    EXPECT_EQ(regs(kick.modulator), (std::vector<int>{0x00, 0x0B, 0xA8, 0x4C}));
    // The single-operator drums sound through their modulator fields.
    EXPECT_EQ(regs(by["SNARE1"].modulator), (std::vector<int>{0xD0, 0x00, 0xF6, 0x99}));
    EXPECT_EQ(regs(by["TOM1"].modulator), (std::vector<int>{0x04, 0x00, 0xF7, 0xB5}));
    EXPECT_EQ(regs(by["HIHAT1"].modulator), (std::vector<int>{0x01, 0x00, 0xF7, 0xB5}));
    for (const char* n : {"SNARE1", "TOM1", "HIHAT1", "BDRUM1"})
        EXPECT_EQ(by[n].modulatorWave, 0) << n;
}

TEST(BuiltInBank, GivenItsInstrumentsThenNoTwoShareATimbreAndEachCanSound) {
    Bank bank = ReadBank(Committed("standard.bnk"));
    std::set<std::vector<uint8_t>> timbres;
    for (const BankInstrument& e : bank.entries) {
        if (!e.used) continue;
        std::vector<uint8_t> t(e.modulator.begin(), e.modulator.end());
        t.insert(t.end(), e.carrier.begin(), e.carrier.end());
        t.push_back(e.percussion);
        EXPECT_TRUE(timbres.insert(t).second) << e.name << " repeats another instrument";
        EXPECT_GT(e.carrier[3], 0) << e.name << " never starts its attack";
    }
}

TEST(BuiltInBank, GivenTheSongsInstrumentsThenDrumsAndPlucksDieAwayWhileHeldInstrumentsSustain) {
    // The envelope type of the operator that is heard: the carrier, or the modulator for the
    // drums that sound through one operator.
    Bank bank = ReadBank(Committed("standard.bnk"));
    auto sustains = [&](const std::string& name) {
        for (const BankInstrument& e : bank.entries) {
            if (e.name == name) return (e.percussion >= 7 ? e.modulator : e.carrier)[5] == 1;
        }
        ADD_FAILURE() << name << " missing";
        return false;
    };
    for (const char* n : {"ELDRUM1", "ELDRUM2", "BDRUM1", "SNARE1", "TOM1", "HIHAT1", "CYMBAL1",
                          "SITAR1", "GONG"}) {
        EXPECT_FALSE(sustains(n)) << n;
    }
    for (const char* n : {"HVYMETL2", "BRASS2", "SYNTH1", "SYNBASS6"})
        EXPECT_TRUE(sustains(n)) << n;
}

// ---- Song -----------------------------------------------------------------------------------

TEST(BuiltInSong, GivenTheFileThenItsHeaderCountersAndTempoTrackAreAsTheEditorWritesThem) {
    std::vector<uint8_t> b = Committed("title.rol");
    ASSERT_EQ(b.size(), 7'509u);
    EXPECT_EQ(U16(b, 0), 0u);
    EXPECT_EQ(U16(b, 2), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[4])), "\\roll\\default");
    EXPECT_TRUE(std::all_of(b.begin() + 4 + 13, b.begin() + 44, [](uint8_t v) { return v == 0; }));
    EXPECT_EQ(U16(b, 44), 4u);
    EXPECT_EQ(U16(b, 46), 4u);
    EXPECT_EQ(U16(b, 48), 48u);
    EXPECT_EQ(U16(b, 50), 56u);
    EXPECT_EQ(b[53], 0);
    const unsigned lengths[11] = {587, 567, 412, 587, 587, 587, 587, 587, 0, 0, 388};
    const unsigned instruments[11] = {3, 5, 1, 3, 2, 3, 2, 1, 1, 1, 1};
    const unsigned volumes[11] = {2, 3, 1, 3, 1, 3, 1, 1, 1, 1, 1};
    for (std::size_t v = 0; v < 11; ++v) {
        EXPECT_EQ(U16(b, 54 + 2 * v), lengths[v]);
        EXPECT_EQ(U16(b, 76 + 2 * v), instruments[v]);
        EXPECT_EQ(U16(b, 98 + 2 * v), volumes[v]);
        EXPECT_EQ(U16(b, 120 + 2 * v), 1u);
    }
    EXPECT_EQ(U16(b, 142), 1u);
    EXPECT_TRUE(std::all_of(b.begin() + 144, b.begin() + 182, [](uint8_t v) { return v == 0; }));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[182])), "Tempo");
    EXPECT_EQ(F32(b, 197), 120.0f);
    EXPECT_EQ(U16(b, 201), 1u);
    EXPECT_EQ(U16(b, 203), 0u);
    EXPECT_EQ(F32(b, 205), 1.0f);
}

TEST(BuiltInSong, GivenTheVoicesThenTheyFollowTheVoiceTableExactly) {
    struct Voice {
        unsigned length, notes;
        std::vector<std::pair<unsigned, std::string>> instruments;
        std::size_t volumes;
    };
    const std::vector<Voice> table = {
        {587, 168, {{0, "eldrum1"}, {280, "hvymetl2"}, {552, "hvymetl2"}}, 2},
        {567,
         359,
         {{0, "eldrum1"}, {240, "sitar1"}, {384, "hvymetl2"}, {520, "synth1"}, {552, "hvymetl2"}},
         3},
        {412, 163, {{0, "eldrum2"}}, 1},
        {587, 113, {{0, "hvymetl2"}, {240, "brass2"}, {552, "hvymetl2"}}, 3},
        {587, 347, {{0, "hvymetl2"}, {552, "hvymetl2"}}, 1},
        {587, 116, {{0, "piano1"}, {240, "hvymetl2"}, {416, "synbass6"}}, 3},
        {587, 127, {{0, "gong\\01"}, {416, "bdrum1"}}, 1},
        {587, 96, {{0, "snare1"}}, 1},
        {0, 0, {{0, "tom1"}}, 1},
        {0, 0, {{0, "cymbal1"}}, 1},
        {388, 25, {{0, "gong\\01"}}, 1},
    };
    std::vector<uint8_t> b = Committed("title.rol");
    Song song = ReadSong(b);  // throws unless the walk ends exactly at the last byte
    int sounding = 0;
    for (std::size_t v = 0; v < 11; ++v) {
        SCOPED_TRACE("voice " + std::to_string(v + 1));
        const SongTrack& t = song.voices[v];
        EXPECT_EQ(t.length, table[v].length);
        EXPECT_EQ(t.notes.size(), table[v].notes);
        unsigned sum = 0;
        for (const SongNote& n : t.notes) {
            EXPECT_GE(n.duration, 1);
            if (n.note != 0) {
                ++sounding;
                EXPECT_GE(n.note, 12);
                EXPECT_LE(n.note, 90);
            }
            sum += n.duration;
        }
        EXPECT_EQ(sum, t.length);
        ASSERT_EQ(t.instruments.size(), table[v].instruments.size());
        for (std::size_t i = 0; i < t.instruments.size(); ++i) {
            EXPECT_EQ(t.instruments[i].tick, table[v].instruments[i].first);
            EXPECT_EQ(NameField(t.instruments[i].name), table[v].instruments[i].second);
        }
        EXPECT_EQ(t.volumes.size(), table[v].volumes);
        ASSERT_EQ(t.pitches.size(), 1u);
        EXPECT_EQ(t.pitches[0].tick, 0);
        EXPECT_EQ(t.pitches[0].value, 1.0f);
    }
    EXPECT_EQ(sounding, 1232);
}

TEST(BuiltInSong, GivenTheTrackNamesThenEachVoiceNamesItsFourTracksByItsIndex) {
    std::vector<uint8_t> b = Committed("title.rol");
    std::size_t at = 209;
    Song song = ReadSong(b);
    for (int v = 0; v < 11; ++v) {
        const SongTrack& t = song.voices[std::size_t(v)];
        std::string n = std::to_string(v);
        auto name = [&](std::size_t pos) {
            return std::string(reinterpret_cast<const char*>(&b[pos]));
        };
        EXPECT_EQ(name(at), "Voix  " + n);
        at += 17 + 4 * t.notes.size();
        EXPECT_EQ(name(at), "Timbre  " + n);
        at += 17 + 14 * t.instruments.size();
        EXPECT_EQ(name(at), "Volume  " + n);
        at += 17 + 6 * t.volumes.size();
        EXPECT_EQ(name(at), "Pitch  " + n);
        at += 17 + 6 * t.pitches.size();
    }
    EXPECT_EQ(at, b.size());
}

TEST(BuiltInSong, GivenTheBankThenEveryInstrumentTheSongNamesIsThereUpToItsFirstNul) {
    Bank bank = ReadBank(Committed("standard.bnk"));
    std::set<std::string> names;
    for (const BankInstrument& e : bank.entries) {
        if (e.used) names.insert(e.name);
    }
    Song song = ReadSong(Committed("title.rol"));
    for (const SongTrack& t : song.voices) {
        for (const SongInstrumentEvent& e : t.instruments) {
            std::string n(reinterpret_cast<const char*>(e.name.data()),
                          strnlen(reinterpret_cast<const char*>(e.name.data()), 9));
            EXPECT_TRUE(names.count(Upper(n))) << n;
        }
    }
}

TEST(BuiltInSong, GivenItsEndThenEveryVoiceThatStopsEarlyEndsOnARest) {
    // A voice that stops before the pass ends would hold its last note to the end of the pass.
    Song song = ReadSong(Committed("title.rol"));
    for (std::size_t v : {1u, 2u, 10u}) {
        ASSERT_FALSE(song.voices[v].notes.empty());
        EXPECT_EQ(song.voices[v].notes.back().note, 0) << "voice " << v + 1;
    }
}

// ---- An independent reader: AdPlug's ROL player ----------------------------------------------

namespace {

// A chip that only remembers what it was told.
class RecordingOpl : public Copl {
  public:
    void write(int reg, int val) override { writes.emplace_back(reg, val); }
    void init() override {}
    std::vector<std::pair<int, int>> writes;
};

}  // namespace

TEST(BuiltInSong, GivenAdPlugsRolPlayerThenItLoadsTheSongWithTheBankAndProgramsTheBanksTimbres) {
    const ts::testing_support::ScratchDir dir("rol");
    fs::copy_file(kResources / "title.rol", dir / "title.rol",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(kResources / "standard.bnk", dir / "standard.bnk",
                  fs::copy_options::overwrite_existing);
    RecordingOpl opl;
    CrolPlayer player(&opl);
    CProvider_Filesystem files;
    ASSERT_TRUE(player.load((dir / "title.rol").string(), files));
    player.rewind(0);
    int updates = 0;
    while (player.update() && updates < 20'000) ++updates;
    // It plays the whole pass: at its tempo of 8 ticks a second, 587 ticks take about 73 s.
    EXPECT_NEAR(double(updates) / double(player.getrefresh()), 587 / 8.0, 2.0);
    // An instrument it could not find would be programmed as zeros; the attack and decay bytes
    // it wrote include those of every instrument the song names.
    Bank bank = ReadBank(Committed("standard.bnk"));
    std::set<int> attackDecay;
    for (auto [reg, val] : opl.writes)
        if (reg >= 0x60 && reg <= 0x75) attackDecay.insert(val);
    for (const char* n : {"ELDRUM1", "ELDRUM2", "HVYMETL2", "SITAR1", "SYNTH1", "BRASS2", "PIANO1",
                          "SYNBASS6", "GONG"}) {
        auto it = std::find_if(bank.entries.begin(), bank.entries.end(),
                               [&](const BankInstrument& e) { return e.name == n; });
        ASSERT_NE(it, bank.entries.end());
        EXPECT_TRUE(attackDecay.count(it->carrier[3] << 4 | it->carrier[6])) << n;
    }
}

// ---- The source readers -----------------------------------------------------------------

struct BadSource {
    const char* what;
    const char* text;
    const char* message;  // a piece of the error
};

class BadScore : public testing::TestWithParam<BadSource> {};

TEST_P(BadScore, GivenAFaultyScoreThenCompilingItFailsNamingTheLineAndTheFault) {
    try {
        ParseScore(GetParam().text);
        FAIL() << "accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BadScore,
    testing::Values(
        BadSource{"short", "voice 1 length 8\nnotes\nC4/4 r/3\nend\n",
                  "line 2: voice 1 lasts 7 ticks, not 8"},
        BadSource{"range", "voice 1 length 4\nnotes\nC9/4\nend\n", "line 3: note out of range"},
        BadSource{"zero", "voice 1 length 4\nnotes\nC4/0 C4/4\nend\n", "duration out of range"},
        BadSource{"open", "voice 1 length 4\nnotes\n[ C4/4\nend\n", "'[' without ']'"},
        BadSource{"unended", "voice 1 length 4\nnotes\nC4/4\n", "notes without end"},
        BadSource{"voice", "voice 12 length 4\n", "voices are 1-11"},
        BadSource{"name", "voice 1 length 0\ninstrument 0 averylongname\n", "at most 9 bytes"},
        BadSource{"novoice", "instrument 0 piano1\n", "line 1: expected a voice first"}),
    [](const testing::TestParamInfo<BadSource>& p) { return std::string(p.param.what); });

TEST(Score, GivenRepeatsSharpsFlatsAndANulInANameThenTheyCompileToTheNotesAndBytesMeant) {
    Song s = ParseScore(
        "voice 2 length 14\ninstrument 4 gong\\01\nnotes\n[ C4/1 C#4/2 ]x2 | Bb3/4 r/4 # "
        "rest\nend\n");
    const SongTrack& t = s.voices[1];
    ASSERT_EQ(t.notes.size(), 6u);
    EXPECT_EQ(t.notes[0].note, 60);
    EXPECT_EQ(t.notes[1].note, 61);
    EXPECT_EQ(t.notes[3].duration, 2);
    EXPECT_EQ(t.notes[4].note, 58);
    EXPECT_EQ(t.notes[5].note, 0);
    ASSERT_EQ(t.instruments.size(), 1u);
    EXPECT_EQ(t.instruments[0].tick, 4);
    const uint8_t want[9] = {'g', 'o', 'n', 'g', 0, '1', 0, 0, 0};
    EXPECT_TRUE(std::equal(std::begin(want), std::end(want), t.instruments[0].name.begin()));
}

class BadInstrumentList : public testing::TestWithParam<BadSource> {};

TEST_P(BadInstrumentList, GivenAFaultyLineThenReadingTheListFailsNamingTheLineAndTheFault) {
    try {
        ParseInstrumentList(GetParam().text);
        FAIL() << "accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
    }
}

#define OPS " | 0 1 0 15 2 1 4 5 10 0 0 0 1 | 0 1 0 15 2 1 4 5 0 0 0 0 0 | 0 0\n"
INSTANTIATE_TEST_SUITE_P(
    Faults, BadInstrumentList,
    testing::Values(
        BadSource{"fields", "# a comment\nPIANO1 0 0 | 1 2 3\n", "line 2: expected name"},
        BadSource{"range",
                  "PIANO1 0 0 | 0 16 0 15 2 1 4 5 10 0 0 0 1 | 0 1 0 15 2 1 4 5 0 0 0 0 0 | 0 0\n",
                  "parameter 2 out of range"},
        BadSource{"drum", "PIANO1 0 5" OPS, "percussion voice is 0 or 6-10"},
        BadSource{"twice", "PIANO1 0 0" OPS "PIANO1 1 0" OPS, "line 2: name used twice"},
        BadSource{"record", "PIANO1 0 0" OPS "PIANO2 0 0" OPS, "line 2: record number used twice"},
        BadSource{"case", "Piano1 0 0" OPS, "names are upper case"},
        BadSource{"long", "PIANOFORTE 0 0" OPS, "longer than 9"}),
    [](const testing::TestParamInfo<BadSource>& p) { return std::string(p.param.what); });
#undef OPS

TEST(Bank, GivenRecordNumbersWithAGapThenCompilingRefusesIt) {
    std::vector<BankInstrument> list = ParseInstrumentList(
        "PIANO1 0 0 | 0 1 0 15 2 1 4 5 10 0 0 0 1 | 0 1 0 15 2 1 4 5 0 0 0 0 0 | 0 0\n"
        "PIANO2 2 0 | 0 2 0 15 2 1 4 5 10 0 0 0 1 | 0 1 0 15 2 1 4 5 0 0 0 0 0 | 0 0\n");
    EXPECT_THROW(CompileBank(list), std::runtime_error);
}

// ---- The icon -------------------------------------------------------------------------------

namespace {

struct RgbaImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    uint8_t Alpha(int x, int y) const {
        return rgba[(size_t(y) * size_t(width) + size_t(x)) * 4 + 3];
    }
};

// A committed PNG as RGBA, read by libpng.
RgbaImage ReadRgba(const fs::path& file) {
    RgbaImage image;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, file.c_str())) return image;
    EXPECT_NE(png.format & PNG_FORMAT_FLAG_ALPHA, 0u) << file << " has no alpha channel";
    png.format = PNG_FORMAT_RGBA;
    image.rgba.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) return {};
    image.width = int(png.width);
    image.height = int(png.height);
    return image;
}

}  // namespace

// Every size shows the ringed planet on a transparent ground, so that it sits on any panel: the
// corners clear, the middle solid, the shape a good part of the square, with few half-covered
// pixels at its edges, so that even at 16 pixels it reads as a shape rather than a smear.
TEST(Icon, GivenEverySizeThenTheShapeStandsCrispOnATransparentGround) {
    for (const int size : kIconSizes) {
        const RgbaImage icon =
            ReadRgba(kResources / ("icons/titleshow-" + std::to_string(size) + ".png"));
        ASSERT_EQ(icon.width, size);
        ASSERT_EQ(icon.height, size);
        EXPECT_EQ(icon.Alpha(0, 0) | icon.Alpha(size - 1, 0) | icon.Alpha(0, size - 1) |
                      icon.Alpha(size - 1, size - 1),
                  0)
            << size;
        EXPECT_EQ(icon.Alpha(size / 2, size / 2), 255) << size;
        int opaque = 0, partial = 0, clear = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const uint8_t a = icon.Alpha(x, y);
                (a == 255 ? opaque : a == 0 ? clear : partial) += 1;
            }
        EXPECT_GT(opaque * 100, 25 * size * size) << size << ": the shape is too small";
        EXPECT_GT(clear * 100, 30 * size * size) << size << ": no ground to see through";
        EXPECT_LT(partial * 100, 30 * (opaque + partial)) << size << ": the edges are blurred";
    }
}

// The small sizes are drawn for their size, not made from a larger one: the 16 pixel icon is
// not the 32 pixel one averaged down, and the window's icon is the 256 pixel one.
TEST(Icon, GivenTheSmallSizesThenTheyAreDrawnNotScaledAndTheWindowsIconIsTheLargest) {
    const RgbaImage small = ReadRgba(kResources / "icons/titleshow-16.png");
    const RgbaImage large = ReadRgba(kResources / "icons/titleshow-32.png");
    ASSERT_EQ(small.width, 16);
    ASSERT_EQ(large.width, 32);
    int differ = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            int sum = 0;
            for (int k = 0; k < 4; ++k) sum += large.Alpha(2 * x + k % 2, 2 * y + k / 2);
            if (std::abs(sum / 4 - small.Alpha(x, y)) > 64) ++differ;
        }
    EXPECT_GT(differ, 16) << "the 16 pixel icon is the 32 pixel one scaled down";
    const RgbaImage window = ReadRgba(kResources / "icons/titleshow-256.png");
    EXPECT_EQ(window.rgba, Committed("icon.rgba"));
}
