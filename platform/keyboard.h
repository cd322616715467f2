// The PC/AT keyboard and the 8042 controller it talks to, as one device: the keys under their
// names in scan code set 1, the keys held down, the keyboard's typematic repeat, and the bytes
// arriving one at a time in port 60h, each raising IRQ 1, the next waiting until the previous one
// has been read.
//
// Ports: 60h output buffer (read), 61h system control port B (read and write; its acknowledge
// bit has no effect here).
//
// The typematic repeat: a PC/AT keyboard at power-on repeats the make code of the key pressed
// last once it has been down for 500 ms, 10.9 times a second, until that key comes up or another
// key goes down; a key that comes up while another stays down does not start the other repeating
// again. Repeat k (from 0) of a key that went down at virtual time `down` stands at
// down + (0.5 + k / 10.9) s, an exact fraction of the processor clock, never a sum of rounded
// steps. Repeats are made as virtual time reaches them, one at a time: a key held for a day costs
// no more memory than a key held for a second.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/pic.h"
#include "platform/private/device.h"
#include "platform/scheduler.h"

namespace ts {

// ---- Scan code set 1 ----------------------------------------------------------------------

// A key of the PC keyboard in scan code set 1: its make code, and whether it is one of the keys
// added with the 101-key keyboard that send E0h before each make and break byte (the cursor
// block, the right Ctrl and Alt, keypad Enter and slash, the Windows keys).
struct Set1Key {
    uint8_t make = 0;
    bool extended = false;
    constexpr bool operator==(const Set1Key&) const = default;
};

struct NamedKey {
    std::string_view name;  // lower case: "esc", "a", "f1", "kp8", "up", "lshift", ...
    Set1Key key;
};

// Every key of the 102-key keyboard but Print Screen and Pause, which send sequences of their
// own: one entry a key, no two with the same bytes. Scripted keys (--keys) name them directly;
// each front end maps its own host keys (SDL scancodes, the browser's KeyboardEvent.code) onto
// the same names.
std::span<const NamedKey> Set1Keys();

// The key of that name, in any case; nothing for a name the table does not have.
std::optional<Set1Key> Set1KeyByName(std::string_view name);

// The bytes the keyboard sends when the key goes down (and again at each typematic repeat)...
std::vector<uint8_t> Set1Make(Set1Key key);
// ...and when it comes up: the make code with bit 7 set. Both empty for make code 0.
std::vector<uint8_t> Set1Break(Set1Key key);

// The Pause key sends its make and break together when it goes down, E1h-prefixed, and nothing
// when it comes up; it does not repeat.
std::vector<uint8_t> Set1PauseKey();

// The make and break sequences of a key by name. Empty for an unknown name.
std::vector<uint8_t> MakeCodesForKeyName(std::string_view name);
std::vector<uint8_t> BreakCodesForKeyName(std::string_view name);

// ---- The typematic repeat -----------------------------------------------------------------

inline constexpr double kTypematicDelay = 0.5;
inline constexpr double kTypematicRate = 10.9;

// The virtual time of repeat k (from 0) of a key that went down at `down`.
Cycles TypematicRepeatAt(Cycles down, uint64_t k, uint32_t cpuHz);

// ---- The device ---------------------------------------------------------------------------

class Keyboard : public PortDevice, public TimedDevice {
  public:
    // The 8042's output buffer (the keyboard's bytes) and port B (bit 7 acknowledges a byte).
    static constexpr uint16_t kDataPort = 0x60;
    static constexpr uint16_t kControlPort = 0x61;
    static constexpr std::array<uint16_t, 2> kPorts{kDataPort, kControlPort};

    Keyboard(Scheduler& scheduler, Pic& pic);
    ~Keyboard();
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    // ---- Keys pressed now (a host's keys) -----------------------------------------------
    // A key goes down now: its make code, and its typematic repeats while it is the key
    // pressed last and stays down. Nothing for make code 0.
    void Press(Set1Key key);
    // A key comes up now: its break code; false (and nothing sent) when it was not down.
    bool Release(Set1Key key);
    // Every key still down comes up, the one pressed last first; false when none was down.
    bool ReleaseAll();
    // The Pause key goes down now: its whole sequence (Set1PauseKey).
    void PressPause();
    // Whether the key is down (pressed and not yet released).
    bool Held(Set1Key key) const;

    // ---- Keys with a known end (scripted holds) -----------------------------------------
    // Repeats of `make`, whose make the caller sent at `down`, until `until` (the key's release
    // or the next key's press, whichever comes first). Each repeat is handed to the controller
    // when the one before it goes out, so that it meets the bytes around it exactly as a real
    // keyboard's would. The keys pressed now are not affected.
    void Repeat(const std::vector<uint8_t>& make, Cycles down, Cycles until);
    // Repeats handed to the controller so far, of every key.
    uint64_t RepeatsSent() const { return *sent_; }

    // ---- The controller -----------------------------------------------------------------
    // Queues a byte from the keyboard; it reaches port 60h with IRQ 1 at or after `when`, once
    // the previous byte has been read.
    void QueueScanCode(Cycles when, uint8_t scanCode);
    // Nothing queued and nothing unread in port 60h.
    bool Idle() const { return queue_.empty() && !outputFull_; }

    std::span<const uint16_t> Ports() const override { return kPorts; }
    uint8_t In8(uint16_t port) override;
    void Out8(uint16_t port, uint8_t value) override;
    Cycles NextDue() const override;
    void RunDue() override;

  private:
    struct QueuedByte {
        Cycles when;
        uint8_t byte;
    };
    // One key's repeats, from the callbacks at their virtual times.
    struct Chain;
    static void SendAhead(const std::shared_ptr<Chain>& chain);
    static void SendAtItsTime(const std::shared_ptr<Chain>& chain);
    void Send(const std::vector<uint8_t>& bytes);
    void StopRepeat();

    Scheduler& scheduler_;
    Pic& pic_;
    std::deque<QueuedByte> queue_;
    uint8_t port60_ = 0;
    bool outputFull_ = false;
    uint8_t port61_ = 0;

    std::vector<Set1Key> held_;         // in the order they went down
    std::optional<Set1Key> repeating_;  // the key pressed last, while it repeats
    std::shared_ptr<Chain> open_;       // its repeats, with no known end
    std::shared_ptr<uint64_t> sent_;
};

}  // namespace ts
