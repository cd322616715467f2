// The instrument bank: loading the AdLib BNK file into the BankSegment, the name index and the
// timbre table built from it, the lookup of the song's instrument names, and the loader of single
// instrument records from numbered files.
#include <algorithm>

#include "music/music.h"
#include "state/show.h"

namespace ts {
namespace {

constexpr uint16_t kBankHeaderSize = 28;
constexpr uint16_t kNameLength = 9;
constexpr uint16_t kRecordFileSize = 28;

uint16_t IndexEntry(uint16_t n) {
    return uint16_t(data::kBankIndex + n * kBankIndexEntrySize);
}

}  // namespace

uint16_t InstrumentReference(uint16_t record) {
    return uint16_t(data::kInstrumentTable + record * kInstrumentRecordSize);
}

// A missing file leaves the preloaded bank; a shorter one replaces only its own length, and a
// longer one is cut at the end of the BankSegment.
void LoadBankFile(Show& show) {
    LoadWholeFile(show, data::kBankFileName, show.bankSegment.Far(0),
                  uint16_t(show.bankSegment.Size()));
    show.music.bankReadPos = 0;
}

void BankRead(Show& show, uint16_t count, uint16_t destination) {
    MusicState& m = show.music;
    for (uint16_t i = 0; i < count; ++i) {
        show.dataSegment.Set(uint16_t(destination + i), show.bankSegment.Get(m.bankReadPos));
        m.bankReadPos = uint16_t(m.bankReadPos + 1);
    }
}

void BankSkip(Show& show, uint16_t count) {
    show.music.bankReadPos = uint16_t(show.music.bankReadPos + count);
}

// The name list is read up to the first record number whose low byte is 0 after the first entry;
// in a well-formed bank that is the first byte of the instrument data (the mode of record 0), so
// the instrument records are copied from the data's second byte on, one byte out of step with
// the file's records. The index holds at most 500 entries and the table 480 records.
void ParseBank(Show& show) {
    MusicState& m = show.music;
    m.bankReadPos = 0;
    m.instrumentCount = 0;
    BankSkip(show, kBankHeaderSize);
    BankRead(show, 1, IndexEntry(0));
    BankSkip(show, 2);
    BankRead(show, kNameLength, uint16_t(IndexEntry(0) + 1));
    m.instrumentCount = 1;
    while (m.instrumentCount < kBankIndexEntries) {
        const uint16_t entry = IndexEntry(m.instrumentCount);
        BankRead(show, 1, entry);
        if (show.dataSegment.Get(entry) == 0) break;
        BankSkip(show, 2);
        BankRead(show, kNameLength, uint16_t(entry + 1));
        m.instrumentCount = uint16_t(m.instrumentCount + 1);
    }
    const uint32_t wanted = uint32_t(m.instrumentCount) * kInstrumentRecordSize - 1;
    const uint32_t room = uint32_t(kInstrumentRecords) * kInstrumentRecordSize;
    BankRead(show, uint16_t(std::min(wanted, room)), data::kInstrumentTable);
}

void UpperCaseName(const SegmentRef& segment, uint16_t offset) {
    for (uint16_t i = 0; i < kNameLength; ++i) {
        const uint8_t c = segment.Get(uint16_t(offset + i));
        if (c >= 'a' && c <= 'z') segment.Set(uint16_t(offset + i), uint8_t(c - 0x20));
    }
}

// Two names match when they agree up to and including a common NUL, or in all 9 bytes.
bool NamesMatch(Show& show, uint16_t songName, uint16_t indexName) {
    UpperCaseName(show.songSegment, songName);
    UpperCaseName(show.dataSegment, indexName);
    show.music.nameFound = 0;
    for (uint16_t i = 0; i < kNameLength; ++i) {
        const uint8_t a = show.songSegment.Get(uint16_t(songName + i));
        const uint8_t b = show.dataSegment.Get(uint16_t(indexName + i));
        if (a != b) return false;
        if (a == 0) break;
    }
    show.music.nameFound = 1;
    return true;
}

// The first matching entry wins. Its record's reference replaces the first two name bytes of the
// event, and the outcome is kept beside the event for the sequencer.
bool FindInstrument(Show& show, uint16_t event) {
    MusicState& m = show.music;
    m.nameFound = 0;
    const uint16_t name = uint16_t(event + 2);
    for (uint16_t n = 0; n < m.instrumentCount; ++n) {
        if (!NamesMatch(show, name, uint16_t(IndexEntry(n) + 1))) continue;
        const uint8_t record = show.dataSegment.Get(IndexEntry(n));
        show.songSegment.SetWord(name, InstrumentReference(record));
        if (event < m.eventRecord.size()) m.eventRecord[event] = uint16_t(record + 1);
        return true;
    }
    return false;
}

void ResolveSongInstruments(Show& show) {
    for (const SongVoice& r : show.music.songVoices) {
        uint16_t event = r.firstInstrument;
        for (int16_t i = 0; i < r.instrumentCount; ++i) {
            // An event that does not start inside the SongSegment has no name to look up.
            if (event < show.songSegment.Size()) FindInstrument(show, event);
            event = uint16_t(event + kInstrumentEventSize);
        }
    }
}

// Loads 28 bytes from "stanN.bnk"-style numbered files (the fifth character of BankFileName
// becomes the digit N) at a stride of 28 into InstrumentTable. Only the numbers 1 to 9 name a
// file: any other number would patch in a character that is not a digit.
void LoadInstrumentFile(Show& show) {
    const uint8_t n = show.music.instrumentFileNumber;
    if (n < 1 || n > 9) return;
    show.music.recordDestination = uint16_t(data::kInstrumentTable + (n - 1) * kRecordFileSize);
    show.dataSegment.Set(uint16_t(data::kBankFileName + 4), uint8_t('0' + n));
    LoadRecordFile(show, data::kBankFileName);
}

void LoadRecordFile(Show& show, uint16_t fileName) {
    Pc& pc = show.pc;
    const DosResult open = pc.Dos().Open(show.dataSegment.Far(fileName), 2);
    if (open.carry) return;
    pc.Dos().Read(open.ax, kRecordFileSize, show.dataSegment.Far(show.music.recordDestination));
    pc.Dos().Close(open.ax);
}

}  // namespace ts
