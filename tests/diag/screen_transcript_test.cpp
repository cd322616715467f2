// The text screen read back as UTF-8: code page 437's glyphs, the rows that scrolled off first,
// and only what shows on a line.
#include "diag/screen_transcript.h"

#include <gtest/gtest.h>

#include <string>

#include "diag/dumps.h"
#include "tests/support/text_rig.h"

namespace ts {
namespace {

using namespace testing_support;

// Every byte is a glyph here, not a control code: 0x0D is a note sign and does not return the
// cursor. NUL reads as a plain space, while 0xFF becomes a no-break space.
TEST(Cp437ToUtf8, GivenBytesAcrossTheCodePageThenEachBecomesTheGlyphTheScreenShows) {
    struct Case {
        uint8_t byte;
        const char* utf8;
    };
    for (const Case c :
         {Case{0x00, " "}, Case{0x20, " "}, Case{'A', "A"}, Case{'~', "~"}, Case{0x01, "\u263A"},
          Case{0x03, "\u2665"}, Case{0x0D, "\u266A"}, Case{0x1F, "\u25BC"}, Case{0x7F, "\u2302"},
          Case{0x80, "\u00C7"}, Case{0x9E, "\u20A7"}, Case{0xB0, "\u2591"}, Case{0xDB, "\u2588"},
          Case{0xE1, "\u00DF"}, Case{0xFE, "\u25A0"}, Case{0xFF, "\u00A0"}}) {
        // The cast prints the byte as a number; a uint8_t would be streamed as a character.
        EXPECT_EQ(Cp437ToUtf8(c.byte), c.utf8) << int(c.byte);
    }
}

TEST(ScreenTranscript, GivenMoreLinesThanTheScreenHoldsThenTheScrolledOnesComeFirstInOrder) {
    TextRig rig;
    // Thirty line ends on 25 rows scroll six times, so L0 to L5 have left the screen and L6 to L29
    // fill rows 0 to 23. The empty row under the cursor adds no line.
    for (int i = 0; i < 30; ++i) {
        for (char c : "L" + std::to_string(i)) rig.pc.Dos().CharOut(uint8_t(c));
        PrintLineEnd(rig.show);
    }
    std::string expected;
    for (int i = 0; i < 30; ++i) expected += "L" + std::to_string(i) + "\n";
    EXPECT_EQ(rig.Text(), expected);
}

TEST(ScreenTranscript, GivenNulCellsGlyphsAndTrailingSpacesThenTheLineKeepsOnlyWhatShows) {
    TextRig rig;
    // A NUL between glyphs holds its column as a space, whereas the blank, NUL and blank at the
    // end are all trimmed.
    for (uint8_t c : {uint8_t('A'), uint8_t(0), uint8_t(0x03), uint8_t(0xC4), uint8_t(' '),
                      uint8_t(0), uint8_t(' ')})
        PrintChar(rig.show, c);
    EXPECT_EQ(rig.Text(), "A \u2665\u2500\n");
}

TEST(ScreenTranscript, GivenLineEndsAfterTheLastTextThenEachShowsAsAnEmptyLine) {
    TextRig rig;
    PrintChar(rig.show, 'x');
    PrintLineEnd(rig.show);
    PrintLineEnd(rig.show);
    EXPECT_EQ(rig.Text(), "x\n\n");
}

}  // namespace
}  // namespace ts
