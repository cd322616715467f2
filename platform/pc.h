// The virtual PC: the processor's interrupt flag and vector table, the first megabyte of memory,
// and the devices on the bus, each in its own file (see platform/README.md).
//
// Everything runs on the virtual clock (platform/scheduler.h): time advances only in Spend(), and
// interrupts are accepted there, at the cycle they are raised, while the interrupt flag is set.
// Handlers are ordinary C++ functions registered at a far address; the interrupt vector table in
// low memory holds far pointers, exactly as on the real machine, so saving and restoring a vector
// is a plain 4-byte copy. Port I/O goes through a table from port to device.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>

#include "platform/adlib.h"
#include "platform/bios.h"
#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/pic.h"
#include "platform/pit.h"
#include "platform/private/device.h"
#include "platform/scheduler.h"
#include "platform/vga.h"
#include "platform/voice_driver.h"

namespace ts {

// Processor families that the palette upload's processor check tells apart.
enum class CpuKind { i8086, i286 };

class Pc {
  public:
    struct Options {
        uint32_t cpuHz = kDefaultCpuHz;
        CpuKind cpu = CpuKind::i286;
        std::filesystem::path directory = ".";
        // DOS time of day (hours, minutes, seconds, hundredths) at virtual time 0; midnight when
        // not given (the front ends pass the host's clock).
        std::optional<std::array<uint8_t, 4>> clock;
    };

    explicit Pc(Options options);
    Pc(const Pc&) = delete;
    Pc& operator=(const Pc&) = delete;

    // ---- Time -----------------------------------------------------------------------------
    Cycles Now() const { return scheduler_.Now(); }
    uint32_t CpuHz() const { return scheduler_.CpuHz(); }
    double Seconds() const { return double(Now()) / CpuHz(); }
    Cycles CyclesFor(double seconds) const { return Cycles(seconds * CpuHz() + 0.5); }
    // Advances virtual time by `cycles`, delivering every interrupt and event that falls due.
    void Spend(Cycles cycles) { scheduler_.Spend(cycles); }
    // Ends the run at this virtual time by raising PowerOff from Spend().
    void SetPowerOffAt(std::optional<Cycles> when) { scheduler_.SetPowerOffAt(when); }
    // A callback at a virtual time (for the front ends: captures, scripted input). Runs from
    // Spend(), outside any interrupt handler.
    void At(Cycles when, std::function<void()> action) { scheduler_.At(when, std::move(action)); }

    // ---- Memory ---------------------------------------------------------------------------
    uint8_t* Mem(uint32_t linear) { return memory_.At(linear); }
    uint8_t Peek(FarPtr p) const { return memory_.Peek(p); }
    void Poke(FarPtr p, uint8_t v) { memory_.Poke(p, v); }
    uint16_t PeekWord(FarPtr p) const { return memory_.PeekWord(p); }
    void PokeWord(FarPtr p, uint16_t v) { memory_.PokeWord(p, v); }
    std::span<uint8_t> VideoMemory() { return memory_.Video(); }
    std::span<uint8_t> TextMemory() { return memory_.Text(); }

    // ---- Processor ------------------------------------------------------------------------
    bool InterruptsEnabled() const { return interruptFlag_; }
    void Cli() { interruptFlag_ = false; }
    void Sti();
    // PUSH SP; POP reg, compared with SP: true where the processor pushes the value from before
    // the push (80286 and later).
    bool PushSpKeepsOldValue() const { return cpu_ == CpuKind::i286; }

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
    // IN and OUT: the bus cycle's cost, then the device that owns the port.
    uint8_t In8(uint16_t port) {
        Spend(cost::kPortIo);
        return ports_.In8(port);
    }
    void Out8(uint16_t port, uint8_t value) {
        Spend(cost::kPortIo);
        ports_.Out8(port, value);
    }

    // ---- The devices -----------------------------------------------------------------------
    // The show's code calls the BIOS, DOS and the voice driver here, as it would through INT 10h,
    // 16h, 21h and the driver's far call; it reaches the other devices only through the ports.
    // The front ends, the captures and the tests watch the machine from outside through them
    // all: the monitor and the retrace, the keyboard, the OPL2's listeners, the BIOS's counts,
    // the files DOS holds open, the 8259's.
    using Picture = ts::Picture;
    using IndexedPicture = ts::IndexedPicture;
    ts::Vga& Vga() { return vga_; }
    const ts::Vga& Vga() const { return vga_; }
    ts::Keyboard& Keyboard() { return keyboard_; }
    const ts::Keyboard& Keyboard() const { return keyboard_; }
    ts::AdLib& AdLib() { return adlib_; }
    ts::Bios& Bios() { return bios_; }
    const ts::Bios& Bios() const { return bios_; }
    ts::Dos& Dos() { return dos_; }
    const ts::Dos& Dos() const { return dos_; }
    VoiceDriver& Voice() { return voice_; }
    const VoiceDriver& Voice() const { return voice_; }
    const ts::Pic& Pic() const { return pic_; }

  private:
    // The processor's side of a hardware interrupt: while IF is set, take the 8259's answer to
    // the acknowledge and run the vector of its line.
    void AcceptInterrupts();
    // Runs the routine at `where` with interrupts off; the IRET puts back `savedFlag`.
    void RunHandler(FarPtr where, bool savedFlag);

    CpuKind cpu_;
    bool interruptFlag_ = true;
    std::unordered_map<uint32_t, Routine> routines_;
    Memory memory_;
    PortTable ports_;

    // The devices, in the order the scheduler runs them when their times fall due.
    Scheduler scheduler_;
    ts::Pic pic_;
    Pit pit_;
    ts::Vga vga_;
    ts::Keyboard keyboard_;
    VoiceDriver voice_;
    ts::AdLib adlib_;
    ts::Bios bios_;
    ts::Dos dos_;
};

}  // namespace ts
