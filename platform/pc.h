// The virtual PC: conventional memory, the interrupt system, the timer, the keyboard controller,
// the VGA, the BIOS and DOS services the show uses, the AdLib ports and the voice driver.
//
// Everything runs on the virtual clock. Time advances only in Spend(); interrupts are delivered
// there, at the cycle they are raised, while the interrupt flag is set and the 8259 has no
// interrupt of the same or higher priority in service. Handlers are ordinary C++ functions
// registered at a far address; the interrupt vector table in low memory holds far pointers,
// exactly as on the real machine, so saving and restoring a vector is a plain 4-byte copy.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/clock.h"

namespace ts {

// A real-mode far address.
struct FarPtr {
    uint16_t offset = 0;
    uint16_t segment = 0;
    constexpr uint32_t Linear() const { return (uint32_t(segment) << 4) + offset; }
    constexpr bool operator==(const FarPtr&) const = default;
};

// Processor families that the palette upload's processor check tells apart.
enum class CpuKind { i8086, i286 };

// Well-known segments of the machine.
inline constexpr uint16_t kVideoSegment = 0xA000;
inline constexpr uint16_t kTextSegment = 0xB800;
inline constexpr uint16_t kBiosSegment = 0xF000;
inline constexpr uint32_t kMemorySize = 0x100000;  // 1 MB: conventional memory, video, ROM

// Display modes the virtual VGA knows.
inline constexpr uint8_t kModeText = 0x03;
inline constexpr uint8_t kModeGraphics = 0x13;

// The PIT's input clock and the BIOS's default divisor of 65,536.
inline constexpr uint32_t kPitHz = 1'193'182;
inline constexpr uint32_t kPitDivisor = 65'536;
// The VGA's frame rate in the show's modes (both 70 Hz) and the length of the retrace pulse.
inline constexpr uint32_t kRetraceHz = 70;

// Receives every write to the AdLib ports' data register with its virtual time.
class OplSink {
  public:
    virtual ~OplSink() = default;
    virtual void OplWrite(Cycles when, uint8_t reg, uint8_t value) = 0;
};

// Something that wants to see the monitor's picture, once per vertical retrace.
class RetraceObserver {
  public:
    virtual ~RetraceObserver() = default;
    virtual void OnRetrace(Cycles when) = 0;
};

// Result of a DOS call, as the registers hold it on return.
struct DosResult {
    bool carry = false;
    uint16_t ax = 0;
    uint16_t dx = 0;
};

// Raised by Spend() when the run has to end from outside (a time limit, a closed window). The
// front end catches it; the show's own code never does.
struct PowerOff {};

// One sound-data block of a Creative Voice File, decoded for playback.
struct VoiceBlock {
    uint32_t rate = 0;             // samples per second
    std::vector<uint8_t> samples;  // 8-bit unsigned PCM; empty for a block of silence
    uint32_t silence = 0;          // the length of a block of silence, in samples
    uint64_t Length() const { return samples.empty() ? silence : samples.size(); }
};

// The replacement of Creative's CT-VOICE driver. Plays the 8-bit PCM sound-data blocks of a
// Creative Voice File image in memory; keeps the status word nonzero while it plays.
class VoiceDriver {
  public:
    // What a mixer needs: the playing sample at a given virtual time, or silence.
    struct Playback {
        Cycles start = 0;
        std::vector<VoiceBlock> blocks;
        Cycles end = 0;
    };
    bool initialised = false;
    bool speakerOn = false;
    std::optional<FarPtr> statusAddress;
    std::optional<Playback> playing;
    // Every playback ever started, in order, for the audio mix (kept until the mixer drops it).
    std::vector<Playback> history;
};

class Pc {
  public:
    struct Options {
        uint32_t cpuHz = kDefaultCpuHz;
        CpuKind cpu = CpuKind::i286;
        std::filesystem::path directory = ".";
        // DOS time of day (hours, minutes, seconds, hundredths) at virtual time 0; the host
        // clock when not given.
        std::optional<std::array<uint8_t, 4>> clock;
    };

    explicit Pc(Options options);
    ~Pc();
    Pc(const Pc&) = delete;
    Pc& operator=(const Pc&) = delete;

    const Options& options() const { return options_; }

    // ---- Time -----------------------------------------------------------------------------
    Cycles Now() const { return now_; }
    uint32_t CpuHz() const { return options_.cpuHz; }
    double Seconds() const { return double(now_) / options_.cpuHz; }
    Cycles CyclesFor(double seconds) const { return Cycles(seconds * options_.cpuHz + 0.5); }
    // Advances virtual time by `cycles`, delivering every interrupt and event that falls due.
    void Spend(Cycles cycles);
    // Ends the run at this virtual time by raising PowerOff from Spend().
    void SetPowerOffAt(std::optional<Cycles> when);
    // A callback at a virtual time (for the front ends: captures, scripted input). Runs from
    // Spend(), outside any interrupt handler.
    void At(Cycles when, std::function<void()> action);

    // ---- Memory ---------------------------------------------------------------------------
    uint8_t* Mem(uint32_t linear) { return &memory_[linear & (kMemorySize - 1)]; }
    uint8_t Peek(FarPtr p) const { return memory_[p.Linear() & (kMemorySize - 1)]; }
    void Poke(FarPtr p, uint8_t v) { memory_[p.Linear() & (kMemorySize - 1)] = v; }
    uint16_t PeekWord(FarPtr p) const;
    void PokeWord(FarPtr p, uint16_t v);
    std::span<uint8_t> VideoMemory() { return {Mem(kVideoSegment << 4), 0x10000}; }
    std::span<uint8_t> TextMemory() { return {Mem(kTextSegment << 4), 80 * 25 * 2}; }

    // ---- Processor ------------------------------------------------------------------------
    bool InterruptsEnabled() const { return interruptFlag_; }
    void Cli() { interruptFlag_ = false; }
    void Sti();
    // PUSH SP; POP reg, compared with SP: true where the processor pushes the value from before
    // the push (80286 and later).
    bool PushSpKeepsOldValue() const { return options_.cpu == CpuKind::i286; }

    // A C++ function standing at a far address: handlers, the BIOS, the voice driver.
    using Routine = std::function<void()>;
    void PlaceRoutine(FarPtr where, Routine routine);
    // Calls the routine at `where` the way INT does (flags pushed, interrupts off, far call); a
    // far address with no routine behaves as an IRET stub.
    void CallInterruptRoutine(FarPtr where);
    // INT n: the vector from the table in low memory, then CallInterruptRoutine.
    void Int(uint8_t n);
    FarPtr Vector(uint8_t n) const;
    void SetVector(uint8_t n, FarPtr target);

    // ---- Ports ----------------------------------------------------------------------------
    uint8_t In8(uint16_t port);
    void Out8(uint16_t port, uint8_t value);

    // ---- Keyboard controller --------------------------------------------------------------
    // Queues a byte from the keyboard; it reaches port 60h with IRQ 1 at or after `when`, once
    // the previous byte has been read and acknowledged.
    void QueueScanCode(Cycles when, uint8_t scanCode);
    bool KeyboardIdle() const;

    // ---- VGA ------------------------------------------------------------------------------
    uint8_t VideoMode() const { return videoMode_; }
    const std::array<uint8_t, 768>& Dac() const { return dac_; }
    bool InRetrace(Cycles when) const;
    Cycles NextRetraceStart(Cycles after) const;
    void AddRetraceObserver(RetraceObserver* observer);
    void RemoveRetraceObserver(RetraceObserver* observer);
    // What the monitor shows now: 320 x 200 RGB bytes (6-bit DAC values expanded to 8 bits) in
    // mode 13h; the text screen rendered with the built-in 8 x 16 font (720 x 400 cells of
    // 9 x 16) in mode 03h. Width and height are returned with the pixels.
    struct Picture {
        int width = 0;
        int height = 0;
        std::vector<uint8_t> rgb;
    };
    Picture MonitorPicture() const;

    // ---- BIOS services --------------------------------------------------------------------
    void BiosSetMode(uint8_t mode);                                    // int 10h AH=00h
    void BiosSetDacBlock(uint16_t first, uint16_t count, FarPtr src);  // int 10h AX=1012h
    void BiosSetCursor(uint8_t row, uint8_t column);                   // int 10h AH=02h, page 0
    std::pair<uint8_t, uint8_t> BiosGetCursor();                       // int 10h AH=03h: row, col
    void BiosWriteCharAttr(uint8_t ch, uint8_t attr, uint16_t count);  // int 10h AH=09h
    void BiosTeletype(uint8_t ch);                                     // int 10h AH=0Eh
    // Sees each 160-byte row (character, attribute pairs) as it scrolls off the top.
    void SetScrollRecorder(std::function<void(std::span<const uint8_t>)> recorder);
    std::optional<uint16_t> BiosKeyStatus();  // int 16h AH=01h
    uint16_t BiosReadKey();                   // int 16h AH=00h
    size_t BiosKeyCount() const;

    // ---- DOS services ---------------------------------------------------------------------
    FarPtr DosGetVector(uint8_t n);               // AH=35h
    void DosSetVector(uint8_t n, FarPtr target);  // AH=25h
    // AH=2Ch: CH hours, CL minutes, DH seconds, DL hundredths.
    struct DosTime {
        uint8_t hours, minutes, seconds, hundredths;
    };
    DosTime DosGetTime();
    DosResult DosOpen(FarPtr asciizName, uint8_t accessMode);               // AH=3Dh
    DosResult DosClose(uint16_t handle);                                    // AH=3Eh
    DosResult DosRead(uint16_t handle, uint16_t count, FarPtr dest);        // AH=3Fh
    DosResult DosSeek(uint16_t handle, uint8_t whence, uint32_t distance);  // AH=42h
    void DosCharOut(uint8_t ch);                                            // AH=02h
    [[noreturn]] void DosTerminate(uint8_t code);                           // AH=4Ch
    // Files the show opened and has not closed, for tests.
    size_t OpenFileCount() const;

    // ---- Voice driver ---------------------------------------------------------------------
    // Far call into the driver at offset 0 of its segment: function in BX, inputs in AX, ES:DI.
    uint16_t VoiceDriverCall(uint16_t bx, uint16_t ax = 0, FarPtr esdi = {});
    const VoiceDriver& Voice() const { return voice_; }
    VoiceDriver& Voice() { return voice_; }

    // ---- AdLib ----------------------------------------------------------------------------
    void AddOplSink(OplSink* sink);
    void RemoveOplSink(OplSink* sink);

    // ---- Statistics for tests -------------------------------------------------------------
    uint64_t TimerTicks() const { return timerTicks_; }
    uint64_t EoiCount() const { return eoiCount_; }

  private:
    struct Event {
        Cycles when;
        uint64_t order;
        std::function<void()> action;
    };
    void RunDue();
    void ScheduleNext();
    void DeliverInterrupts();
    void RaiseIrq(int line) { irr_ |= uint8_t(1u << line); }
    void KeyboardControllerPump();
    void BiosTimerInt();     // int 08h
    void BiosKeyboardInt();  // int 09h
    void VoiceFinish();
    void ScrollTextUp();

    Options options_;
    Cycles now_ = 0;
    Cycles nextDue_ = 0;
    std::optional<Cycles> powerOffAt_;
    std::vector<uint8_t> memory_;
    bool interruptFlag_ = true;
    int interruptDepth_ = 0;
    std::unordered_map<uint32_t, Routine> routines_;

    // 8259
    uint8_t irr_ = 0;
    uint8_t isr_ = 0;
    uint8_t imr_ = 0;
    uint64_t eoiCount_ = 0;

    // PIT
    Cycles nextTimerTick_ = 0;
    uint64_t timerTicks_ = 0;
    uint64_t timerTicksScheduled_ = 0;

    // Keyboard controller
    struct QueuedByte {
        Cycles when;
        uint8_t byte;
    };
    std::deque<QueuedByte> keyQueue_;
    uint8_t port60_ = 0;
    bool outputFull_ = false;
    uint8_t port61_ = 0;
    // BIOS keyboard state
    bool biosE0_ = false;
    uint8_t biosShift_ = 0;  // bit 0 right shift, bit 1 left shift, bit 2 ctrl, bit 3 alt
    std::deque<uint16_t> biosKeys_;

    // VGA
    uint8_t videoMode_ = kModeText;
    std::array<uint8_t, 768> dac_{};
    uint8_t dacWriteIndex_ = 0;
    uint8_t dacComponent_ = 0;
    std::vector<RetraceObserver*> retraceObservers_;
    Cycles nextRetrace_ = 0;
    uint64_t retraceCount_ = 0;
    uint8_t cursorRow_ = 0;
    uint8_t cursorColumn_ = 0;
    std::function<void(std::span<const uint8_t>)> scrollRecorder_;

    // AdLib
    uint8_t oplIndex_ = 0;
    std::vector<OplSink*> oplSinks_;

    // DOS
    std::unordered_map<uint16_t, std::FILE*> files_;
    uint16_t nextHandle_ = 5;
    int64_t clockStartHundredths_ = 0;

    // Events
    std::vector<Event> events_;
    uint64_t eventOrder_ = 0;

    VoiceDriver voice_;
};

// The 16 rows of the 8 x 16 text-mode glyph of a code page 437 character, top row first, bit 7
// the leftmost pixel.
const uint8_t* TextGlyph(uint8_t ch);

// DOS terminate unwinds the show's call stack with this; the front end catches it.
struct ProgramExit {
    uint8_t code;
};

}  // namespace ts
