// The text-mode font: code page 437 glyphs, 8 x 16.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/pc.h"

namespace ts {
namespace {

std::vector<uint8_t> Rows(uint8_t ch) {
    const uint8_t* g = TextGlyph(ch);
    return {g, g + 16};
}

bool Blank(uint8_t ch) {
    const auto rows = Rows(ch);
    return std::all_of(rows.begin(), rows.end(), [](uint8_t r) { return r == 0; });
}

TEST(TextFont, GivenEveryCharacterOfTheCodePageThenEachPrintableOneHasAGlyphOfItsOwn) {
    // The shapes as strings of their 16 rows: a set of byte vectors has GCC 12 warn of a
    // comparison past any object's size (-Wstringop-overread), a false positive.
    std::set<std::string> shapes;
    for (int ch = 1; ch < 256; ++ch) {
        if (ch == 0x20 || ch == 0xFF) continue;  // space and the no-break space
        EXPECT_FALSE(Blank(uint8_t(ch))) << std::hex << ch;
        const std::vector<uint8_t> rows = Rows(uint8_t(ch));
        shapes.emplace(rows.begin(), rows.end());
    }
    // Nearly every character looks different; the few look-alikes of the code page (Greek
    // capitals that are Latin letters, the two mu signs, the no-break spaces) may share one.
    EXPECT_GE(shapes.size(), 245u);
}

TEST(TextFont, GivenTheBlanksThenTheyAreEmpty) {
    EXPECT_TRUE(Blank(0x00));
    EXPECT_TRUE(Blank(0x20));
    EXPECT_TRUE(Blank(0xFF));
}

TEST(TextFont, GivenTheBlockAndLineCharactersThenTheyFillTheCellAsTheirNamesSay) {
    // Full block: every pixel.
    for (uint8_t r : Rows(0xDB)) EXPECT_EQ(r, 0xFF);
    // Lower and upper half blocks.
    const auto lower = Rows(0xDC);
    const auto upper = Rows(0xDF);
    for (int y = 0; y < 16; ++y) {
        EXPECT_EQ(lower[size_t(y)], y >= 8 ? 0xFF : 0x00) << y;
        if (y < 7) {
            EXPECT_EQ(upper[size_t(y)], 0xFF) << y;  // the upper half leaves row 7 open
        }
        if (y >= 8) {
            EXPECT_EQ(upper[size_t(y)], 0x00) << y;
        }
    }
    // The horizontal line runs across the whole cell, so lines join in the ninth column.
    const auto line = Rows(0xC4);
    EXPECT_EQ(std::count(line.begin(), line.end(), 0xFF), 1);
    EXPECT_EQ(std::count(line.begin(), line.end(), 0x00), 15);
    // The vertical line is one column on every row.
    const auto bar = Rows(0xB3);
    for (uint8_t r : bar) EXPECT_EQ(r, bar[0]);
    EXPECT_EQ(__builtin_popcount(bar[0]), 2);
}

TEST(TextFont, GivenLettersThenTheyAreDrawnWhereTheCellsLettersGo) {
    // 'A' has its crossbar and two legs; 'a' is lower than 'A'; '_' is at the bottom.
    const auto a = Rows('A');
    const auto small = Rows('a');
    auto top = [](const std::vector<uint8_t>& rows) {
        return std::find_if(rows.begin(), rows.end(), [](uint8_t r) { return r != 0; }) -
               rows.begin();
    };
    EXPECT_LT(top(a), top(small));
    const auto under = Rows('_');
    EXPECT_GE(top(under), 12);
    EXPECT_NE(Rows('O'), Rows('0'));
}

}  // namespace
}  // namespace ts
