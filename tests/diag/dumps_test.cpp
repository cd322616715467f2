// The output routines and the dumps on the text screen: digits, the cursor steps, the line
// wrap at column 79, the scroll, names with their NUL bytes, the fixed line ends of empty lists.
#include "diag/dumps.h"

#include <cstring>

#include "shell/shell.h"
#include "tests/support/song_files.h"
#include "tests/support/text_rig.h"

namespace ts {
namespace {

using namespace testing_support;

// A 9-byte name field with the bytes of `text` and NULs behind it.
void PutNameBytes(const SegmentRef& segment, uint16_t offset, const char* text) {
    for (uint16_t i = 0; i < 9; ++i)
        segment.Set(uint16_t(offset + i), i < std::strlen(text) ? uint8_t(text[i]) : 0);
}

TEST(PrintDecimal, GivenValuesAcrossTheRangeThenItPrintsTheirDigitsWithoutLeadingZeros) {
    struct Case {
        uint16_t value;
        const char* text;
    };
    for (const Case c : {Case{0, "0"}, Case{7, "7"}, Case{10, "10"}, Case{100, "100"},
                         Case{9999, "9999"}, Case{40000, "40000"}, Case{65535, "65535"}}) {
        TextRig rig;
        PrintDecimal(rig.show, c.value);
        EXPECT_EQ(rig.Text(), std::string(c.text) + "\n") << c.value;
        // Each digit went through PrintChar, which stepped the cursor past it.
        EXPECT_EQ(rig.Cursor(), std::make_pair(uint8_t(0), uint8_t(std::strlen(c.text))))
            << c.value;
    }
}

TEST(PrintDigit, GivenEachValueFrom0To15ThenItPrintsAHexadecimalDigit) {
    TextRig rig;
    for (uint8_t v = 0; v < 16; ++v) PrintDigit(rig.show, v);
    EXPECT_EQ(rig.Text(), "0123456789ABCDEF\n");
}

TEST(PrintChar, GivenACellWithAnotherAttributeThenTheCharacterIsWrittenLightGreyOnBlack) {
    TextRig rig;
    rig.pc.TextMemory()[1] = 0x4E;
    rig.pc.Bios().SetCursor(0, 0);
    PrintChar(rig.show, 'Q');
    EXPECT_EQ(rig.Cell(0, 0), 'Q');
    EXPECT_EQ(rig.Attribute(0, 0), 0x07);
    EXPECT_EQ(rig.Cursor(), std::make_pair(uint8_t(0), uint8_t(1)));
}

TEST(PrintBlank, GivenAColumnBelow79ThenItMovesTheCursorRightAndWritesNothing) {
    TextRig rig;
    rig.pc.TextMemory()[(3 * 80 + 78) * 2] = 'X';
    rig.pc.Bios().SetCursor(3, 78);
    PrintBlank(rig.show);
    EXPECT_EQ(rig.Cursor(), std::make_pair(uint8_t(3), uint8_t(79)));
    EXPECT_EQ(rig.Cell(3, 78), 'X');
    EXPECT_EQ(rig.Cell(3, 79), ' ');
}

TEST(PrintBlank, GivenColumn79ThenItEndsTheLineInsteadOfMovingRight) {
    TextRig rig;
    rig.pc.Bios().SetCursor(3, 79);
    PrintBlank(rig.show);
    EXPECT_EQ(rig.Cursor(), std::make_pair(uint8_t(4), uint8_t(0)));
}

TEST(PrintBlank, GivenTheLastColumnOfTheBottomRowThenTheScreenScrollsAndTheTopRowIsKept) {
    TextRig rig;
    PrintChar(rig.show, 'T');
    rig.pc.Bios().SetCursor(24, 78);
    PrintChar(rig.show, 'B');  // column 78, the blank after it moves to 79
    PrintBlank(rig.show);      // at 79: a line end, which scrolls
    EXPECT_EQ(rig.Cursor(), std::make_pair(uint8_t(24), uint8_t(0)));
    EXPECT_EQ(rig.Cell(23, 78), 'B');
    const std::string text = rig.Text();
    EXPECT_EQ(text.substr(0, 2), "T\n");
    EXPECT_EQ(text, "T\n" + std::string(23, '\n') + std::string(78, ' ') + "B\n");
}

TEST(PrintLineEnd, GivenACursorMidRowThenItReturnsToColumn0OfTheNextRow) {
    TextRig rig;
    PrintDecimal(rig.show, 42);
    PrintLineEnd(rig.show);
    EXPECT_EQ(rig.Cursor(), std::make_pair(uint8_t(1), uint8_t(0)));
    EXPECT_EQ(rig.Text(), "42\n");
}

TEST(DumpBytes, GivenBytesInTheDataSegmentThenItPrintsThe28OfThemOnOneLine) {
    TextRig rig;
    for (uint16_t i = 0; i < 30; ++i) rig.show.dataSegment.Set(uint16_t(0x4000 + i), uint8_t(i));
    DumpBytes(rig.show, 0x4000);
    // 28 numbers and their blanks make 74 columns: one line, then the line end.
    EXPECT_EQ(rig.Text(),
              "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27\n");
    EXPECT_EQ(rig.Cursor(), std::make_pair(uint8_t(1), uint8_t(0)));
}

TEST(DumpInstrumentRecord, GivenARecordNumberThenItPrintsThatRecordsThirtyBytes) {
    TextRig rig;
    for (uint16_t i = 0; i < 90; ++i)
        rig.show.dataSegment.Set(uint16_t(data::kInstrumentTable + i), uint8_t(200 + i % 50));
    DumpInstrumentRecord(rig.show, 1);
    // Bytes 30-59: 230..249, then 200..209. Thirty numbers of up to three digits wrap once.
    std::string expected;
    for (int i = 30; i < 60; ++i) expected += std::to_string(200 + i % 50) + " ";
    const std::string first = expected.substr(0, 80);
    const std::string rest = expected.substr(80);
    EXPECT_EQ(rig.Text(), first.substr(0, first.find_last_not_of(' ') + 1) + "\n" +
                              rest.substr(0, rest.find_last_not_of(' ') + 1) + "\n");
}

TEST(DumpInstrumentWords, GivenTheTableThenEachOfTheFourLinesStarts28BytesAfterTheLast) {
    TextRig rig;
    // Word values of one digit (the low byte, high byte 0) that tell the line starts apart, and
    // one word with both bytes set to show the byte order.
    for (uint16_t o = 0; o < 140; o += 2)
        rig.show.dataSegment.Set(uint16_t(data::kInstrumentTable + o), uint8_t(o / 2 % 10));
    rig.show.dataSegment.Set(data::kInstrumentTable, 0x01);
    rig.show.dataSegment.Set(data::kInstrumentTable + 1, 0x02);
    DumpInstrumentWords(rig.show);
    std::string expected;
    for (int line = 0; line < 4; ++line) {
        std::string text;
        for (int w = 0; w < 27; ++w) {
            const int offset = 28 * line + 2 * w;
            text += (offset == 0 ? std::string("513") : std::to_string(offset / 2 % 10)) + " ";
        }
        text.pop_back();
        expected += text + "\n";
    }
    EXPECT_EQ(rig.Text(), expected);
}

TEST(DumpInstrumentWords, GivenFiveDigitWordsThenPrintBlankWrapsTheLinesAtColumn79) {
    TextRig rig;
    for (uint16_t o = 0; o < 140; ++o)
        rig.show.dataSegment.Set(uint16_t(data::kInstrumentTable + o), 0xFF);
    DumpInstrumentWords(rig.show);
    // 27 times "65535" and a blank is 162 columns: the 14th number starts at column 78 and its
    // digits run on at column 0 of the next row, where the blank after the 27th ends at 1.
    const std::string text = rig.Text();
    std::string line0 = text.substr(0, text.find('\n'));
    EXPECT_EQ(line0.size(), 80u);
    EXPECT_EQ(line0.substr(72), "65535 65");
    EXPECT_EQ(text.substr(81, 10), "535 65535 ");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4 * 3);
}

TEST(DumpBankIndex, GivenTwoEntriesThenItPrintsALineEndThenNumberBlankAndTheNineNameBytes) {
    TextRig rig;
    rig.show.dataSegment.Set(data::kBankIndex, 5);
    PutNameBytes(rig.show.dataSegment, data::kBankIndex + 1, "AB");
    rig.show.dataSegment.Set(data::kBankIndex + 10, 200);
    PutNameBytes(rig.show.dataSegment, data::kBankIndex + 11, "NINECHARS");
    rig.show.music.instrumentCount = 2;
    DumpBankIndex(rig.show);
    EXPECT_EQ(rig.Text(), "\n5 AB\n200 NINECHARS\n");
    // The name's NULs are written to the screen as they are stored.
    EXPECT_EQ(rig.Cell(1, 4), 0);
    EXPECT_EQ(rig.Cell(1, 10), 0);
    EXPECT_EQ(rig.Cursor(), std::make_pair(uint8_t(3), uint8_t(0)));
}

TEST(DumpBankIndex, GivenACountOf0ThenOnlyTheLeadingLineEndIsPrinted) {
    TextRig rig;
    rig.show.dataSegment.Set(data::kBankIndex, 5);
    rig.show.music.instrumentCount = 0;
    DumpBankIndex(rig.show);
    EXPECT_EQ(rig.Text(), "\n");
    EXPECT_EQ(rig.Cursor(), std::make_pair(uint8_t(1), uint8_t(0)));
}

TEST(DumpBankIndex, GivenTheBuiltInBankThenAll192EntriesAppearIncludingThoseThatScrolledOff) {
    TextRig rig;
    RunStartupStage(rig.show, StartupStage::kBank);
    DumpBankIndex(rig.show);
    const std::string text = rig.Text();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 192);
    EXPECT_EQ(text.substr(0, 10), "\n0 ABASS1\n");
}

TEST(DumpTempoEvents, GivenThreeEventsThenEachTickIsOnALineAndAnEmptyLineFollows) {
    TextRig rig;
    const uint16_t first = 300;
    for (uint16_t i = 0; i < 18; ++i) rig.show.songSegment.Set(uint16_t(first + i), 0xEE);
    rig.show.songSegment.SetWord(first, 10);
    rig.show.songSegment.SetWord(first + 6, 20);
    rig.show.songSegment.SetWord(first + 12, 65535);
    rig.show.music.tempoFirst = first;
    rig.show.music.tempoEnd = first + 18;
    DumpTempoEvents(rig.show);
    EXPECT_EQ(rig.Text(), "10\n20\n65535\n\n");
}

TEST(DumpTempoEvents, GivenNoEventsThenOnlyTheClosingLineEndIsPrinted) {
    TextRig rig;
    rig.show.music.tempoFirst = 203;
    rig.show.music.tempoEnd = 203;
    DumpTempoEvents(rig.show);
    EXPECT_EQ(rig.Text(), "\n");
}

TEST(DumpTempoEvents, GivenAnEndNearTheTopOfTheOffsetRangeThenTheWalkStopsAtIt) {
    // A tempo count of 10,888 puts the end at 65,531: the walk takes that many events and stops
    // instead of stepping past the end by wrapping around.
    TextRig rig;
    rig.show.music.tempoFirst = 203;
    rig.show.music.tempoEnd = 65531;
    DumpTempoEvents(rig.show);
    const std::string text = rig.Text();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 10888 + 1);
}

TEST(DumpTempoEvents, GivenTheBuiltInSongThenItPrints0ThenAnEmptyLine) {
    TextRig rig;
    RunStartupStage(rig.show, StartupStage::kSong);
    DumpTempoEvents(rig.show);
    EXPECT_EQ(rig.Text(), "0\n\n");
}

TEST(DumpInstrumentEvents, GivenTheBuiltInSongBeforeResolutionThenVoice1sThreeEventsShow) {
    TextRig rig;
    RunStartupStages(rig.show, StartupStage::kBank, StartupStage::kSong);
    DumpInstrumentEvents(rig.show);
    EXPECT_EQ(rig.Text(), "0 eldrum1  280 hvymetl2 552 hvymetl2\n\n");
    // The ticks follow the ninth name bytes directly: "eldrum1" and its two NULs, then "280".
    const char* row =
        "0 eldrum1\0\0"
        "280 hvymetl2\0"
        "552 hvymetl2\0";
    for (int c = 0; c < 37; ++c) EXPECT_EQ(rig.Cell(0, c), uint8_t(row[c])) << c;
    EXPECT_EQ(rig.Cursor(), std::make_pair(uint8_t(2), uint8_t(0)));
}

TEST(DumpInstrumentEvents, GivenTheBuiltInSongAfterResolutionThenTheRecordReferencesShow) {
    TextRig rig;
    RunStartupStages(rig.show, StartupStage::kBank, StartupStage::kFm);
    DumpInstrumentEvents(rig.show);
    const SongVoice& v1 = rig.show.music.songVoices[0];
    // Each event's first two name bytes now hold the reference, the rest as upper-cased.
    int column = 0;
    for (int i = 0; i < 3; ++i) {
        const uint16_t event = uint16_t(v1.firstInstrument + 14 * i);
        const std::string tick = std::to_string(rig.show.songSegment.GetWord(event));
        for (char c : tick) EXPECT_EQ(rig.Cell(0, column++), uint8_t(c));
        ++column;
        const uint16_t reference = rig.show.songSegment.GetWord(uint16_t(event + 2));
        EXPECT_GE(reference, data::kInstrumentTable);
        EXPECT_EQ(rig.Cell(0, column++), uint8_t(reference));
        EXPECT_EQ(rig.Cell(0, column++), uint8_t(reference >> 8));
        for (int k = 2; k < 9; ++k)
            EXPECT_EQ(rig.Cell(0, column++), rig.show.songSegment.Get(uint16_t(event + 2 + k)));
    }
    EXPECT_EQ(rig.Cell(0, 4), 'D');  // "ELDRUM1" from its third letter on
}

// A voice-1 track of `count` events at ticks 0, 1, 2 ... named "i".
void PutEvents(Show& show, int16_t count) {
    SongVoice& v1 = show.music.songVoices[0];
    v1.firstInstrument = 1000;
    v1.instrumentCount = count;
    for (int16_t i = 0; i < count; ++i) {
        const uint16_t event = uint16_t(1000 + 14 * i);
        show.songSegment.SetWord(event, uint16_t(i));
        PutNameBytes(show.songSegment, uint16_t(event + 2), "i");
    }
}

TEST(DumpInstrumentEvents, GivenCountsAroundEightThenALineEndFollowsEveryEighthEvent) {
    // An event of a one-digit tick takes 11 columns, so eight of them run past column 79 and
    // DOS output wraps the last name onto the next row, as the console does. The line end after
    // the eighth event comes behind that; one more closes the list when its last line is short.
    struct Case {
        int16_t count;
        int endRow;
        int secondLineRow;  // where the ninth event's tick stands; -1 for none
    };
    for (const Case c :
         {Case{1, 2, -1}, Case{7, 2, -1}, Case{8, 3, -1}, Case{9, 4, 2}, Case{16, 5, 2}}) {
        TextRig rig;
        PutEvents(rig.show, c.count);
        DumpInstrumentEvents(rig.show);
        EXPECT_EQ(rig.Cursor(), std::make_pair(uint8_t(c.endRow), uint8_t(0))) << c.count;
        for (int i = 0; i < std::min<int>(c.count, 8); ++i)
            EXPECT_EQ(rig.Cell(0, 11 * i), uint8_t('0' + i)) << c.count;
        if (c.secondLineRow >= 0) {
            EXPECT_EQ(rig.Cell(c.secondLineRow, 0), '8') << c.count;
        }
        const std::string start = c.count == 1 ? "0 i\n" : "0 i        1 i";
        EXPECT_EQ(rig.Text().substr(0, start.size()), start) << c.count;
    }
}

TEST(DumpInstrumentEvents, GivenNoEventsOnVoice1ThenOnlyTheTwoClosingLineEndsArePrinted) {
    TextRig rig;
    PutEvents(rig.show, 0);
    DumpInstrumentEvents(rig.show);
    EXPECT_EQ(rig.Text(), "\n\n");
    EXPECT_EQ(rig.Cursor(), std::make_pair(uint8_t(2), uint8_t(0)));
}

TEST(DumpInstrumentEvents, GivenANegativeCountThenNoEventIsPrinted) {
    TextRig rig;
    PutEvents(rig.show, 3);
    rig.show.music.songVoices[0].instrumentCount = -5;
    DumpInstrumentEvents(rig.show);
    EXPECT_EQ(rig.Text(), "\n\n");
}

}  // namespace
}  // namespace ts
