// The typematic schedule.
#include "app/typematic.h"

#include <algorithm>
#include <numeric>

#include "app/options.h"

namespace ts {

// 0.5 + k / 10.9 seconds is (109 + 20 k) / 218.
static_assert(kTypematicDelay == 109.0 / 218 && kTypematicRate == 218.0 / 20);

Cycles TypematicRepeatAt(Cycles down, uint64_t k, uint32_t cpuHz) {
    // One fraction per repeat keeps rounding from building up: at 2,180,000 Hz, repeats 0, 1 and 2
    // fall 1,090,000, 1,290,000 and 1,490,000 cycles after `down`.
    return down + MulDiv(109 + 20 * k, cpuHz, 218);
}

// One key's run of repeats. Pending callbacks share ownership of it, so it can outlive the
// Typematic that began it, but `pc` must outlive both.
struct Typematic::Chain {
    Pc& pc;
    std::vector<uint8_t> make;
    Cycles down = 0;
    std::optional<Cycles> until;
    // Shared with the Typematic, so a chain can still count after that object is gone.
    std::shared_ptr<uint64_t> sent;
    uint64_t next = 0;  // the repeat to send next
    bool stopped = false;

    Cycles NextAt() const { return TypematicRepeatAt(down, next, pc.CpuHz()); }
    // Moves `next` on, so callers take `at` from NextAt() first.
    void SendNext(Cycles at) {
        for (uint8_t b : make) pc.Keyboard().QueueScanCode(at, b);
        ++next;
        ++*sent;
    }
};

Typematic::Typematic(Pc& pc) : pc_(pc), sent_(std::make_shared<uint64_t>(0)) {}

Typematic::~Typematic() = default;

// Needs `until` set.
void Typematic::SendAhead(const std::shared_ptr<Chain>& chain) {
    const Cycles at = chain->NextAt();
    // The end is exclusive: a repeat due exactly at `until` is not sent.
    if (at >= *chain->until) return;
    chain->SendNext(at);
    // The one after it is handed over when this one is due.
    chain->pc.At(at, [chain] { SendAhead(chain); });
}

void Typematic::SendAtItsTime(const std::shared_ptr<Chain>& chain) {
    const Cycles at = chain->NextAt();
    chain->pc.At(at, [chain, at] {
        // Stop() leaves the scheduled callback in place; this check makes it do nothing and ends
        // the chain.
        if (chain->stopped) return;
        chain->SendNext(at);
        SendAtItsTime(chain);
    });
}

void Typematic::Repeat(const std::vector<uint8_t>& make, Cycles down, std::optional<Cycles> until) {
    if (make.empty()) return;
    auto chain = std::make_shared<Chain>(Chain{pc_, make, down, until, sent_});
    if (until) {
        SendAhead(chain);
        return;
    }
    // Without this the old chain would go on rescheduling itself, since its callback keeps it
    // alive.
    Stop();
    open_ = chain;
    SendAtItsTime(chain);
}

void Typematic::Stop() {
    if (open_) open_->stopped = true;
    open_.reset();
}

uint64_t Typematic::RepeatsSent() const {
    // A make code of several bytes counts as one repeat.
    return *sent_;
}

std::unique_ptr<Typematic> ScheduleKeys(Pc& pc, const std::vector<ScriptedKey>& keys) {
    auto typematic = std::make_unique<Typematic>(pc);
    std::vector<Cycles> down(keys.size());
    std::vector<Cycles> up(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        down[i] = pc.CyclesFor(keys[i].at);
        up[i] = pc.CyclesFor(keys[i].at + keys[i].hold);
        for (uint8_t b : MakeCodesForKeyName(keys[i].name)) pc.Keyboard().QueueScanCode(down[i], b);
        for (uint8_t b : BreakCodesForKeyName(keys[i].name)) pc.Keyboard().QueueScanCode(up[i], b);
    }
    // Each key repeats until it comes up or the next key goes down; of keys pressed at the
    // same time, the one listed later counts as pressed last.
    std::vector<size_t> order(keys.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // Stability keeps keys with equal times in listed order, so the earlier one gets `until` equal
    // to its own `down` and never repeats.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return down[a] < down[b]; });
    for (size_t n = 0; n < order.size(); ++n) {
        const size_t i = order[n];
        Cycles until = up[i];
        // A key down at 0 s for 2 s, with another pressed at 1 s, sends repeats 0 to 5, the last
        // at about 0.96 s.
        if (n + 1 < order.size()) until = std::min(until, down[order[n + 1]]);
        typematic->Repeat(MakeCodesForKeyName(keys[i].name), down[i], until);
    }
    return typematic;
}

}  // namespace ts
