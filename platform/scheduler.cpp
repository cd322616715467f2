// The machine's virtual clock.
#include "platform/scheduler.h"

#include <algorithm>

namespace ts {

Scheduler::Scheduler(uint32_t cpuHz, std::function<void()> acceptInterrupts)
    : cpuHz_(cpuHz), acceptInterrupts_(std::move(acceptInterrupts)) {}

void Scheduler::AddTimed(TimedDevice* device) {
    timed_.push_back(device);
    Reschedule();
}

void Scheduler::Spend(Cycles cycles) {
    const Cycles target = now_ + cycles;
    while (nextDue_ <= target) {
        if (nextDue_ > now_) now_ = nextDue_;
        RunDue();
        Reschedule();
        if (now_ >= target) return;
    }
    now_ = target;
}

void Scheduler::Reschedule() {
    Cycles next = kNever;
    for (const TimedDevice* device : timed_) next = std::min(next, device->NextDue());
    if (handlerDepth_ == 0) {
        if (!events_.empty()) next = std::min(next, events_.front().when);
        if (powerOffAt_) next = std::min(next, *powerOffAt_);
    }
    nextDue_ = next;
}

void Scheduler::At(Cycles when, std::function<void()> action) {
    events_.push_back({when, eventOrder_++, std::move(action)});
    std::stable_sort(events_.begin(), events_.end(), [](const Event& a, const Event& b) {
        return a.when != b.when ? a.when < b.when : a.order < b.order;
    });
    Reschedule();
}

void Scheduler::SetPowerOffAt(std::optional<Cycles> when) {
    powerOffAt_ = when;
    Reschedule();
}

void Scheduler::RunDue() {
    for (TimedDevice* device : timed_) device->RunDue();
    // Front-end callbacks run on the main flow only, never inside a handler.
    while (handlerDepth_ == 0 && !events_.empty() && events_.front().when <= now_) {
        auto action = std::move(events_.front().action);
        events_.erase(events_.begin());
        action();
    }
    if (powerOffAt_ && *powerOffAt_ <= now_ && handlerDepth_ == 0) {
        powerOffAt_.reset();
        throw PowerOff{};
    }
    acceptInterrupts_();
}

}  // namespace ts
