// The show's entry points for outside data, each run on one input in a fresh virtual PC and show,
// with the checks that a run must pass: no byte of the machine's memory written outside the
// places the entry point owns, no chip register outside the OPL2's, the run bounded in timer
// ticks. The fuzz targets and the hostile-file tests share them.
//
// Each Run* function returns the empty string when the input was handled within bounds, or one
// sentence that says what went wrong.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "display/display.h"
#include "input/keyboard.h"
#include "music/music.h"
#include "platform/opl_registers.h"
#include "shell/shell.h"
#include "sound/audio_mix.h"
#include "tests/support/machine.h"
#include "tests/support/memory_guard.h"
#include "tests/support/scratch_dir.h"

namespace ts::fuzz {

using Bytes = std::span<const uint8_t>;

// Timer ticks after which a song run stops, whatever the song: two passes of the built-in song
// take 1,174, and a pass of a song with long notes may take an hour.
inline constexpr uint64_t kSongTickLimit = 3'000;

// Little-endian reads from the input, zero past its end.
inline uint8_t Byte(Bytes in, size_t at) {
    return at < in.size() ? in[at] : 0;
}
inline uint16_t Word(Bytes in, size_t at) {
    return uint16_t(Byte(in, at) | (Byte(in, at + 1) << 8));
}

inline Pc::Options Machine(const std::filesystem::path& dir) {
    return testing_support::TestMachine(testing_support::kNoon, dir);
}

// The show's directory for one input: a fresh empty scratch folder, removed after it.
using ShowDirectory = testing_support::ScratchDir;

inline void WriteFile(const std::filesystem::path& p, Bytes bytes) {
    std::FILE* f = std::fopen(p.c_str(), "wb");
    if (!f) return;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

using testing_support::MemoryGuard;

// Every chip write must name a register the OPL2 has, but for the zeros of the reset, which
// clears every index from 01h to F5h, gaps and all; the count is for the caller.
struct ChipWatch : OplSink {
    uint64_t writes = 0;
    std::string fault;
    void OplWrite(Cycles, uint8_t reg, uint8_t value) override {
        ++writes;
        const bool resetSweep = value == 0 && reg >= opl::kTest && reg <= opl::kLastWaveform;
        if (!opl::RegisterExists(reg) && !resetSweep && fault.empty()) {
            char text[64];
            std::snprintf(text, sizeof text, "chip register %02X written", reg);
            fault = text;
        }
    }
};

// One show on a fresh machine whose directory holds the files of the input.
struct Rig {
    explicit Rig(const std::filesystem::path& dir) : pc(Machine(dir)), show(pc) {
        pc.AdLib().AddSink(&chip);
    }
    ~Rig() { pc.AdLib().RemoveSink(&chip); }
    Pc pc;
    Show show;
    ChipWatch chip;
};

inline std::string First(const std::string& a, const std::string& b) {
    return a.empty() ? b : a;
}

// Plays the song through the timer handler until two passes have ended or the tick limit is
// reached. Returns the passes completed. A pass has just ended when the tick divider stands
// below 0: the rewind clears it and the song tick that rewound counts it down once more, and the
// next timer tick plays the first song tick of the next pass at once.
inline int PlayTwoPasses(Show& show) {
    Pc& pc = show.pc;
    RunStartupStage(show, StartupStage::kTimerHook);
    show.music.musicRunning = 1;
    const uint64_t start = pc.Bios().TimerTicks();
    int passes = 0;
    while (passes < 2 && pc.Bios().TimerTicks() - start < kSongTickLimit) {
        // To the next timer tick.
        const uint64_t ticks = pc.Bios().TimerTicks();
        while (pc.Bios().TimerTicks() == ticks) pc.Spend(pc.CpuHz() / 1000);
        if (show.music.tickDivider < 0) ++passes;
    }
    RestoreTimerVector(show);
    return passes;
}

// "standard.bnk": the load, the parse, the song's names looked up in the new bank, and every
// record of the table that the bank filled programmed on every voice in both modes.
inline std::string RunBank(Bytes in) {
    const ShowDirectory dir("fuzz-bank");
    WriteFile(dir / "standard.bnk", in);
    Rig rig(dir.Path());
    Show& show = rig.show;
    MemoryGuard guard(rig.pc);
    guard.Allow(show.bankSegment);
    guard.Allow(show.dataSegment, data::kBankIndex, kBankIndexEntries * kBankIndexEntrySize);
    guard.Allow(show.dataSegment, data::kInstrumentTable,
                kInstrumentRecords * kInstrumentRecordSize);
    guard.Allow(show.dataSegment, data::kSongHeader, 201);
    guard.Allow(show.songSegment);  // name resolution writes the references into the events

    LoadBankFile(show);
    ParseBank(show);
    ParseSong(show);
    ResolveSongInstruments(show);
    const uint16_t records = std::min<uint16_t>(show.music.instrumentCount, kInstrumentRecords);
    for (uint8_t mode : {uint8_t(0), uint8_t(1)}) {
        show.music.songMode = mode;
        for (uint16_t r = 0; r < records; ++r) {
            SetTimbre(show, int16_t(1 + r % 11), InstrumentReference(r));
        }
    }
    std::string fault = First(guard.Escaped(), rig.chip.fault);
    if (fault.empty() && show.music.instrumentCount > kBankIndexEntries) {
        fault = "bank index holds " + std::to_string(show.music.instrumentCount) + " entries";
    }
    return fault;
}

// "test.rol": the load, the parse, the FM start-up with the built-in bank, and two passes of the
// song (or the tick limit).
inline std::string RunSong(Bytes in) {
    const ShowDirectory dir("fuzz-song");
    WriteFile(dir / "test.rol", in);
    Rig rig(dir.Path());
    Show& show = rig.show;
    RunStartupStages(show, StartupStage::kVoiceDriver, StartupStage::kSongVoices);
    MemoryGuard guard(rig.pc);
    guard.Allow(0, 0x400);  // the timer vector while the handler is installed
    guard.Allow(show.songSegment);
    guard.Allow(show.dataSegment, data::kSongHeader, 201);
    guard.Allow(show.dataSegment, data::kVoiceStatus, 2);

    LoadSongFile(show);
    ParseSong(show);
    InitFm(show);
    PlayTwoPasses(show);
    std::string fault = First(guard.Escaped(), rig.chip.fault);
    if (fault.empty() && rig.pc.Bios().TimerTicks() > kSongTickLimit + 2)
        fault = "song ran past its tick limit";
    return fault;
}

// The numbered record files: byte 0 of the input is the file number, the rest the file.
inline std::string RunRecordFile(Bytes in) {
    const ShowDirectory dir("fuzz-record");
    const uint8_t number = Byte(in, 0);
    std::string name = "standard.bnk";
    name[4] = char('0' + number % 10);
    WriteFile(dir / name, in.empty() ? in : in.subspan(1));
    Rig rig(dir.Path());
    Show& show = rig.show;
    MemoryGuard guard(rig.pc);
    guard.Allow(show.dataSegment, data::kBankFileName + 4, 1);
    // Record file N fills the 28 bytes at a stride of 28 from the start of the table.
    guard.Allow(show.dataSegment, data::kInstrumentTable, 9 * 28);
    show.music.instrumentFileNumber = number;
    LoadInstrumentFile(show);
    std::string fault = guard.Escaped();
    if (fault.empty() && rig.pc.Dos().OpenFileCount() != 0) fault = "record file left open";
    return fault;
}

// Sprites, pictures and blocks at any position through every draw. Input: the operation, the
// source's segment, x, y, the source offset, the BlitRect, a parameter, then the source bytes,
// copied into the source segment from the source offset on.
inline std::string RunDraw(Bytes in) {
    Rig rig(std::filesystem::temp_directory_path());
    Show& show = rig.show;
    Pc& pc = show.pc;
    const uint8_t op = Byte(in, 0) % 15;
    const uint8_t where = Byte(in, 1);
    const int16_t x = int16_t(Word(in, 2));
    const int16_t y = int16_t(Word(in, 4));
    const uint16_t offset = Word(in, 6);
    // Sizes stay within +-511 so that a rectangle far outside the frame, which takes a long
    // time to walk, stays quick to run; the position is any 16-bit value.
    auto size = [&](size_t at) { return int16_t(int16_t(Word(in, at)) % 512); };
    show.display.blitRect = {size(8), size(10), int16_t(Word(in, 12)), int16_t(Word(in, 14))};
    const int16_t parameter = int16_t(Word(in, 16));
    const Bytes payload = in.size() > 18 ? in.subspan(18) : Bytes{};

    const SegmentRef* known[] = {&show.animationSegment, &show.pictureSegment, &show.bankSegment,
                                 &show.songSegment, &show.backBuffer};
    uint16_t segment = 0;
    switch (where % 8) {
        case 5:
            segment = kVideoSegment;
            break;
        case 6:
            segment = uint16_t(0xF000 + (where >> 3));  // the top of memory, and ROM
            break;
        case 7:
            segment = Word(in, 16);  // any segment at all
            break;
        default:
            segment = known[where % 8]->Segment();
    }
    // The source bytes, wrapping in the segment's 64 KB as a 16-bit offset does.
    for (size_t i = 0; i < payload.size() && i < 0x10000; ++i) {
        const uint32_t linear = (uint32_t(segment) << 4) + uint16_t(offset + i);
        *pc.Mem(linear) = payload[i];
    }
    const FarPtr source{offset, segment};

    MemoryGuard guard(pc);
    guard.Allow(show.backBuffer, 0, kFrameBytes);
    const bool toVideo = op == 10 || op == 12 || op == 13 || op == 14;
    if (toVideo) guard.Allow(kVideoSegment << 4, 0x10000);
    switch (op) {
        case 0:
            DrawSprite(show, x, y, source);
            break;
        case 1:
            DrawSpriteMirrored(show, x, y, source);
            break;
        case 2:
            DrawSpriteClipped(show, x, y, source);
            break;
        case 3:
            DrawSpriteMirroredClipped(show, x, y, source);
            break;
        case 4:
            SkipSpriteRows(show, source, y, uint16_t(x));
            break;
        case 5:
            DrawPicture(show, source);
            break;
        case 6:
            DrawPictureMirrored(show, source);
            break;
        case 7:
            PutBlockToBackBuffer(show, source);
            break;
        case 8:
            PutBlockSkipLeft(show, source, parameter);
            break;
        case 9:
            PutBlockKeepLeft(show, source, parameter);
            break;
        case 10:
            PutBlock(show, source, kVideoSegment);
            break;
        case 11:
            FillRect(show, x, y, uint8_t(parameter));
            break;
        case 12:
            PresentRect(show, kVideoSegment);
            break;
        case 13:
            PresentRect(show, uint16_t(parameter));
            break;
        case 14:
            PresentFullScreen(show, kVideoSegment);
            break;
    }
    return guard.Escaped();
}

// A Creative Voice File image through the voice driver: initialise (3), the status word (5), and
// output (6) of the image at BankSegment:001Ah, as the show plays it; then the playback, mixed
// into the audio at every retrace, to its end or for a second. The driver may write nothing but
// the status word.
inline std::string RunVoice(Bytes in) {
    Rig rig(std::filesystem::temp_directory_path());
    Show& show = rig.show;
    Pc& pc = show.pc;
    // The image runs on past the BankSegment into the song, as a long one would in memory.
    const uint32_t base = (uint32_t(show.bankSegment.Segment()) << 4) + 0x1A;
    for (size_t i = 0; i < in.size() && base + i < kMemorySize; ++i)
        *pc.Mem(uint32_t(base + i)) = in[i];
    AudioMix mix(pc, {OplCore::kMame, 48'000});
    std::vector<int16_t> audio;
    MemoryGuard guard(pc);
    guard.Allow(show.dataSegment, data::kVoiceStatus, 2);
    StartVoiceDriver(show);
    PlayVoiceImage(show);
    const Cycles limit = pc.Now() + Cycles(pc.CpuHz());
    while (pc.PeekWord(show.dataSegment.Far(data::kVoiceStatus)) != 0 && pc.Now() < limit) {
        pc.Spend(pc.CpuHz() / 70);
        audio.clear();
        mix.RenderUntil(pc.Now(), audio);
    }
    VoiceTerminate(show);
    audio.clear();
    mix.RenderUntil(pc.Now() + pc.CpuHz() / 70, audio);
    std::string fault = guard.Escaped();
    if (fault.empty() && pc.PeekWord(show.dataSegment.Far(data::kVoiceStatus)) != 0) {
        fault = "status word still nonzero after the driver was terminated";
    }
    return fault;
}

// Any byte stream on port 60h through the show's keyboard handler, chained to the BIOS, with
// the main loop's flush between bytes. The handler may change its own flags, the quit flag and
// the BIOS's keyboard state, never the frame counter.
inline std::string RunKeyboard(Bytes in) {
    Rig rig(std::filesystem::temp_directory_path());
    Show& show = rig.show;
    Pc& pc = show.pc;
    RunStartupStages(show, StartupStage::kVoiceDriver, StartupStage::kKeyDefaults);
    MemoryGuard guard(pc);
    guard.Allow(show.dataSegment, data::kVoiceStatus, 2);
    const Cycles gap = pc.CpuHz() / 1000;  // a byte a millisecond, as fast as a keyboard sends
    for (size_t i = 0; i < in.size() && i < 4096; ++i)
        pc.Keyboard().QueueScanCode(pc.Now() + gap * (i + 1), in[i]);
    for (size_t i = 0; i < in.size() && i < 4096 && !pc.Keyboard().Idle(); ++i) {
        pc.Spend(gap);
        if (i % 4 == 3) FlushKeyboard(show);
    }
    pc.Spend(gap * 4);
    std::string fault = guard.Escaped();
    const auto& kb = show.keyboard;
    if (fault.empty() && show.shell.frameCounter != 1) fault = "frame counter changed";
    if (fault.empty() && show.shell.quitFlag > 1) fault = "quit flag is neither 0 nor 1";
    if (fault.empty() && (kb.pauseFlag > 1 || kb.f1Switch > 1))
        fault = "pause or F1 flag not 0 or 1";
    for (uint8_t h : kb.keyTable.held)
        if (fault.empty() && h > 1) fault = "held flag not 0 or 1";
    if (fault.empty() && pc.Bios().KeyCount() > 16) fault = "BIOS keyboard buffer beyond 16 keys";
    RestoreKeyboardVector(show);
    return fault;
}

}  // namespace ts::fuzz
