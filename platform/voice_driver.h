// The replacement of Creative's CT-VOICE driver for the Sound Blaster. Plays the 8-bit PCM
// sound-data blocks of a Creative Voice File image in memory through the audio mix, and keeps the
// caller's status word nonzero while it plays.
//
// The driver is entered by a far call at offset 0 of its segment with the function in BX:
//   3 initialise, 4 speaker (AX 0 off, else on), 5 status-word address (ES:DI),
//   6 start output of the voice data at ES:DI, 8 stop output, 9 terminate.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/memory.h"
#include "platform/private/device.h"
#include "platform/scheduler.h"

namespace ts {

// One sound-data block of a Creative Voice File, decoded for playback.
struct VoiceBlock {
    uint32_t rate = 0;             // samples per second
    std::vector<uint8_t> samples;  // 8-bit unsigned PCM; empty for a block of silence
    uint32_t silence = 0;          // the length of a block of silence, in samples
    uint64_t Length() const { return samples.empty() ? silence : samples.size(); }
};

class VoiceDriver : public TimedDevice {
  public:
    // One start of output, from its start to the end of its last block (or to a stop).
    struct Playback {
        Cycles start = 0;
        std::vector<VoiceBlock> blocks;
        Cycles end = 0;
    };

    VoiceDriver(Scheduler& scheduler, Memory& memory) : scheduler_(scheduler), memory_(memory) {}

    // The far call: function in BX, inputs in AX and ES:DI; the result in AX.
    uint16_t Call(uint16_t bx, uint16_t ax = 0, FarPtr esdi = {});

    Cycles NextDue() const override { return playing ? playing->end : kNever; }
    void RunDue() override;

    // The driver's state, read by the audio mix and tests.
    bool initialised = false;
    bool speakerOn = false;
    std::optional<FarPtr> statusAddress;
    std::optional<Playback> playing;
    // Every playback started, in order, the one playing excepted. The audio mix reads it by
    // index; it is kept for the whole run (the show starts no output, so it stays empty).
    std::vector<Playback> history;

  private:
    void Finish();

    Scheduler& scheduler_;
    Memory& memory_;
};

}  // namespace ts
