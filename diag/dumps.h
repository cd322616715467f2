// The diagnostic dumps: numbers and the music tables printed on the text screen through the
// BIOS cursor of display page 0 and DOS character output.
#pragma once

#include <cstdint>

namespace ts {

struct Show;

// ---- Output routines ---------------------------------------------------------------------
// CR then LF through DOS function 02h.
void PrintLineEnd(Show& show);
// One column right on the same row (int 10h 03h, then 02h); past column 79 a line end instead.
// Writes nothing to the screen.
void PrintBlank(Show& show);
// The character at the cursor in light grey on black (int 10h 09h, count 1), then PrintBlank.
void PrintChar(Show& show, uint8_t ch);
// "0"-"9" and "A"-"F" for 0-15.
void PrintDigit(Show& show, uint8_t value);
// The decimal digits of a 16-bit value, most significant first, no leading zeros.
void PrintDecimal(Show& show, uint16_t value);

// ---- Dumps -------------------------------------------------------------------------------
// The 28 bytes at a data-segment address on one line.
void DumpBytes(Show& show, uint16_t address);
// Four lines of 27 words each, from InstrumentTable + 28 x line.
void DumpInstrumentWords(Show& show);
// The 30 bytes of InstrumentRecord `record` on one line.
void DumpInstrumentRecord(Show& show, uint16_t record);
// A line end, then one line per BankIndex entry: record number, blank, the 9 name bytes.
void DumpBankIndex(Show& show);
// The tick of every TempoEvent, one a line, then an empty line.
void DumpTempoEvents(Show& show);
// Voice 1's instrument events, eight to a line: tick, blank, the 9 name bytes.
void DumpInstrumentEvents(Show& show);

}  // namespace ts
