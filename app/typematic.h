// The keyboard's typematic repeat, one schedule for every source of keys (scripted holds and
// the keys held down in a window alike).
//
// A PC/AT keyboard at power-on repeats the make code of the key pressed last once it has been
// down for 500 ms, 10.9 times a second, until that key comes up or another key goes down; a
// key that comes up while another stays down does not start the other repeating again. Repeat
// k (from 0) of a key that went down at virtual time `down` stands at
// down + (0.5 + k / 10.9) s, an exact fraction of the processor clock, never a sum of rounded
// steps.
//
// Repeats are made as virtual time reaches them, one at a time: a key held for a day costs no
// more memory than a key held for a second.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/keymap.h"
#include "platform/pc.h"

namespace ts {

inline constexpr double kTypematicDelay = 0.5;
inline constexpr double kTypematicRate = 10.9;

// The virtual time of repeat k (from 0) of a key that went down at `down`.
Cycles TypematicRepeatAt(Cycles down, uint64_t k, uint32_t cpuHz);

class Typematic {
  public:
    explicit Typematic(Pc& pc);
    ~Typematic();
    Typematic(const Typematic&) = delete;
    Typematic& operator=(const Typematic&) = delete;

    // A key the keyboard repeats, its make sent at `down` by the caller: its repeats until
    // `until` when the end is known ahead (a scripted hold: its release or the next press,
    // whichever comes first), else until Stop(). With a known end each repeat is handed to the
    // keyboard controller when the one before it goes out, so that it meets the bytes around it
    // exactly as a real keyboard's would; without one, each is handed over at its own time, so
    // that a key let go of in the meantime sends no more.
    void Repeat(const std::vector<uint8_t>& make, Cycles down,
                std::optional<Cycles> until = std::nullopt);
    // The key repeating without a known end has come up, or another key went down.
    void Stop();

    // Repeats handed to the keyboard controller so far.
    uint64_t RepeatsSent() const;

  private:
    struct Chain;
    static void SendAhead(const std::shared_ptr<Chain>& chain);
    static void SendAtItsTime(const std::shared_ptr<Chain>& chain);

    Pc& pc_;
    std::shared_ptr<uint64_t> sent_;
    std::shared_ptr<Chain> open_;  // the chain with no known end, if it still repeats
};

struct ScriptedKey;

// Queues the make and break codes of every scripted key, and the typematic repeats of the key
// pressed last while it is held longer than the keyboard's repeat delay. The repeats follow as
// the run reaches them; the returned schedule may be dropped (the repeats go on without it).
std::unique_ptr<Typematic> ScheduleKeys(Pc& pc, const std::vector<ScriptedKey>& keys);

}  // namespace ts
