// The diagnostic dumps. Numbers go out through the BIOS (write character and attribute at the
// cursor, then a cursor step); names and line ends go out through DOS character output, which
// moves the same page-0 cursor and wraps and scrolls as the console does. Only PrintBlank keeps
// a line within its 80 columns.
#include "diag/dumps.h"

#include "state/show.h"

namespace ts {
namespace {

constexpr uint8_t kLightGrey = 0x07;
constexpr uint8_t kLastColumn = 79;
constexpr uint16_t kNameLength = 9;
constexpr uint16_t kTempoEventSize = 6;
constexpr int kEventsPerLine = 8;

// The 9 name bytes as stored, NULs and control bytes included, through DOS function 02h.
void PrintName(Show& show, const SegmentRef& segment, uint16_t offset) {
    for (uint16_t i = 0; i < kNameLength; ++i)
        show.pc.Dos().CharOut(segment.Get(uint16_t(offset + i)));
}

}  // namespace

void PrintLineEnd(Show& show) {
    show.pc.Dos().CharOut(0x0D);
    show.pc.Dos().CharOut(0x0A);
}

void PrintBlank(Show& show) {
    const auto [row, column] = show.pc.Bios().GetCursor();
    if (column + 1 > kLastColumn) {
        PrintLineEnd(show);
        return;
    }
    show.pc.Bios().SetCursor(row, uint8_t(column + 1));
}

void PrintChar(Show& show, uint8_t ch) {
    show.pc.Bios().WriteCharAttr(ch, kLightGrey, 1);
    PrintBlank(show);
}

void PrintDigit(Show& show, uint8_t value) {
    PrintChar(show, uint8_t(value < 10 ? value + 0x30 : value + 0x37));
}

// The remainders of repeated division by 10 come out least significant first; they are kept
// and printed in reverse.
void PrintDecimal(Show& show, uint16_t value) {
    uint8_t digits[5] = {};
    int count = 0;
    do {
        digits[count++] = uint8_t(value % 10);
        value = uint16_t(value / 10);
    } while (value != 0);
    while (count > 0) PrintDigit(show, digits[--count]);
}

void DumpBytes(Show& show, uint16_t address) {
    for (uint16_t i = 0; i < 28; ++i) {
        PrintDecimal(show, show.dataSegment.Get(uint16_t(address + i)));
        PrintBlank(show);
    }
    PrintLineEnd(show);
}

// The words start 28 bytes apart, so the four lines overlap one word each and none of them
// lines up with the 30-byte records after the first.
void DumpInstrumentWords(Show& show) {
    for (uint16_t line = 0; line < 4; ++line) {
        const uint16_t start = uint16_t(data::kInstrumentTable + 28 * line);
        for (uint16_t w = 0; w < 27; ++w) {
            PrintDecimal(show, show.dataSegment.GetWord(uint16_t(start + 2 * w)));
            PrintBlank(show);
        }
        PrintLineEnd(show);
    }
}

void DumpInstrumentRecord(Show& show, uint16_t record) {
    const uint16_t start = uint16_t(data::kInstrumentTable + record * kInstrumentRecordSize);
    for (uint16_t i = 0; i < kInstrumentRecordSize; ++i) {
        PrintDecimal(show, show.dataSegment.Get(uint16_t(start + i)));
        PrintBlank(show);
    }
    PrintLineEnd(show);
}

void DumpBankIndex(Show& show) {
    PrintLineEnd(show);
    for (uint16_t n = 0; n < show.music.instrumentCount; ++n) {
        const uint16_t entry = uint16_t(data::kBankIndex + n * kBankIndexEntrySize);
        PrintDecimal(show, show.dataSegment.Get(entry));
        PrintBlank(show);
        PrintName(show, show.dataSegment, uint16_t(entry + 1));
        PrintLineEnd(show);
    }
}

// The events lie from TempoFirst up to TempoEnd in steps of 6. The count is taken from the two
// offsets before the walk, so a TempoEnd near the top of the 16-bit range cannot make the
// stepping offset wrap around and run on for ever.
void DumpTempoEvents(Show& show) {
    const uint16_t first = show.music.tempoFirst;
    const uint16_t end = show.music.tempoEnd;
    const uint32_t span = end > first ? uint32_t(end - first) : 0;
    const uint32_t count = (span + kTempoEventSize - 1) / kTempoEventSize;
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t event = uint16_t(first + i * kTempoEventSize);
        PrintDecimal(show, show.songSegment.GetWord(event));
        PrintLineEnd(show);
    }
    PrintLineEnd(show);
}

// The next event's tick follows the previous event's ninth name byte with no separator. After
// name resolution the first two name bytes hold the record reference and print as they are.
// The list ends with a line end, and one more when the last line is not full: an empty list
// counts as a last line of no events.
void DumpInstrumentEvents(Show& show) {
    const SongVoice& r = show.music.songVoices[0];
    int onLine = 0;
    for (int16_t i = 0; i < r.instrumentCount; ++i) {
        const uint16_t event = uint16_t(r.firstInstrument + i * kInstrumentEventSize);
        PrintDecimal(show, show.songSegment.GetWord(event));
        PrintBlank(show);
        PrintName(show, show.songSegment, uint16_t(event + 2));
        if (++onLine == kEventsPerLine) {
            PrintLineEnd(show);
            if (i + 1 < r.instrumentCount) onLine = 0;
        }
    }
    PrintLineEnd(show);
    if (onLine < kEventsPerLine) PrintLineEnd(show);
}

}  // namespace ts
