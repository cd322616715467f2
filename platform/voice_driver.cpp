// The CT-VOICE replacement.
#include "platform/voice_driver.h"

#include <algorithm>

namespace ts {

uint16_t VoiceDriver::Call(uint16_t bx, uint16_t ax, FarPtr esdi) {
    scheduler_.Spend(cost::kFarCall);
    const Cycles now = scheduler_.Now();
    switch (bx) {
        case 3:  // initialise
            initialised = true;
            return 0;
        case 4:  // speaker
            speakerOn = ax != 0;
            return 0;
        case 5:  // status word address
            statusAddress = esdi;
            return 0;
        case 6: {  // start output
            if (!initialised) return 1;
            if (playing) Finish();
            Playback playback;
            playback.start = now;
            uint32_t at = esdi.Linear();
            uint64_t totalCycles = 0;
            uint32_t blockRate = 0;
            auto mem = [this](uint32_t linear) { return memory_.At(linear); };
            // Sound data (1), continuation (2) and silence (3) blocks play; markers, text,
            // repeats and extended blocks are passed over; a terminator (0) ends the data.
            for (int guard = 0; guard < 4096 && at < kMemorySize; ++guard) {
                const uint8_t type = *mem(at);
                if (type == 0) break;
                const uint32_t length =
                    *mem(at + 1) | (uint32_t(*mem(at + 2)) << 8) | (uint32_t(*mem(at + 3)) << 16);
                const uint32_t body = at + 4;
                if (body + length > kMemorySize) break;
                VoiceBlock block;
                if (type == 1 && length >= 2) {
                    blockRate = 1'000'000 / (256 - *mem(body));
                    if (*mem(body + 1) == 0) {  // 8-bit unsigned PCM
                        block.rate = blockRate;
                        block.samples.assign(mem(body + 2), mem(body + 2) + (length - 2));
                    }
                } else if (type == 2 && blockRate) {
                    block.rate = blockRate;
                    block.samples.assign(mem(body), mem(body) + length);
                } else if (type == 3 && length >= 3) {
                    block.rate = 1'000'000 / (256 - *mem(body + 2));
                    const uint32_t n = (*mem(body) | (uint32_t(*mem(body + 1)) << 8)) + 1u;
                    block.silence = n;  // kept as a length: a silence costs no memory
                }
                if (block.rate && block.Length() > 0) {
                    totalCycles += MulDiv(block.Length(), scheduler_.CpuHz(), block.rate);
                    playback.blocks.push_back(std::move(block));
                }
                at = body + length;
            }
            playback.end = now + std::max<uint64_t>(totalCycles, 1);
            playing = std::move(playback);
            if (statusAddress) memory_.PokeWord(*statusAddress, 0xFFFF);
            scheduler_.Reschedule();
            return 0;
        }
        case 8:  // stop output
            if (playing) {
                playing->end = now;
                Finish();
            }
            return 0;
        case 9:  // terminate
            if (playing) {
                playing->end = now;
                Finish();
            }
            initialised = false;
            return 0;
        default:
            return 0;
    }
}

void VoiceDriver::RunDue() {
    if (playing && playing->end <= scheduler_.Now()) Finish();
}

void VoiceDriver::Finish() {
    if (!playing) return;
    history.push_back(std::move(*playing));
    playing.reset();
    if (statusAddress) memory_.PokeWord(*statusAddress, 0);
    scheduler_.Reschedule();
}

}  // namespace ts
