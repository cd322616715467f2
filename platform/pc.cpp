// The virtual PC: the processor's interrupt handling and the wiring of the devices.
#include "platform/pc.h"

namespace ts {

Pc::Pc(Options options)
    : cpu_(options.cpu),
      scheduler_(options.cpuHz ? options.cpuHz : kDefaultCpuHz, [this] { AcceptInterrupts(); }),
      pic_(scheduler_),
      pit_(scheduler_, pic_),
      vga_(scheduler_, memory_),
      keyboard_(scheduler_, pic_),
      voice_(scheduler_, memory_),
      adlib_(scheduler_),
      bios_(*this, vga_),
      dos_(*this, bios_, std::move(options.directory), options.clock) {
    // The bus: each device's ports, and the devices with work at virtual times.
    ports_.Claim(&pic_);
    ports_.Claim(&keyboard_);
    ports_.Claim(&vga_);
    ports_.Claim(&adlib_);
    scheduler_.AddTimed(&pit_);
    scheduler_.AddTimed(&vga_);
    scheduler_.AddTimed(&keyboard_);
    scheduler_.AddTimed(&voice_);
    bios_.PowerOn();
    scheduler_.Reschedule();
}

// ---- Processor --------------------------------------------------------------------------

void Pc::AcceptInterrupts() {
    while (interruptFlag_) {
        const int line = pic_.Acknowledge();
        if (line < 0) return;
        // Accepting the interrupt pushes the flags and clears IF before the entry's cycles pass,
        // so a request raised meanwhile, whatever its priority, waits for the handler's IRET.
        interruptFlag_ = false;
        Spend(cost::kHardInt);
        RunHandler(Vector(uint8_t(kIrqVectorBase + line)), true);
    }
}

void Pc::Sti() {
    interruptFlag_ = true;
    AcceptInterrupts();
}

void Pc::PlaceRoutine(FarPtr where, Routine routine) {
    routines_[where.Linear()] = std::move(routine);
}

void Pc::CallInterruptRoutine(FarPtr where) {
    RunHandler(where, interruptFlag_);
}

void Pc::RunHandler(FarPtr where, bool savedFlag) {
    interruptFlag_ = false;
    scheduler_.EnterHandler();
    struct Leave {
        Pc& pc;
        bool flag;
        ~Leave() {
            pc.scheduler_.LeaveHandler();
            pc.interruptFlag_ = flag;
        }
    } leave{*this, savedFlag};
    auto it = routines_.find(where.Linear());
    if (it != routines_.end()) {
        auto routine = it->second;  // the routine may replace itself while it runs
        routine();
    }
}

void Pc::Int(uint8_t n) {
    Spend(cost::kSoftInt);
    CallInterruptRoutine(Vector(n));
}

FarPtr Pc::Vector(uint8_t n) const {
    return {PeekWord({uint16_t(n * 4), 0}), PeekWord({uint16_t(n * 4 + 2), 0})};
}

void Pc::SetVector(uint8_t n, FarPtr target) {
    PokeWord({uint16_t(n * 4), 0}, target.offset);
    PokeWord({uint16_t(n * 4 + 2), 0}, target.segment);
}

}  // namespace ts
