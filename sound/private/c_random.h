// The C library's rand(), which two of the emulators (Woody's and MAME's) draw the rhythm
// section's noise from: seeded at the start of every run, and in the page the same sequence as
// the native program's C library gives, so that their noise is the same in every build and run.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ts {

// The default generator of the GNU C library's rand(): an additive feedback generator over 34
// words, r[i] = r[i - 31] + r[i - 3] modulo 2^32, started from the seed by the multiplicative
// congruential step r[i] = 16,807 r[i - 1] modulo 2^31 - 1 (r[0] the seed, 0 taken as 1;
// r[31..33] repeat r[0..2]); the first 310 values of the feedback are discarded, and each
// value given is r[i] shifted right by one, 0 to 2^31 - 1.
class AdditiveRandom {
  public:
    explicit AdditiveRandom(uint32_t seed = 1) { Seed(seed); }
    void Seed(uint32_t seed);
    int32_t Next();

  private:
    // The last 31 words, r[i - 31] at next_ (the oldest), r[i - 3] three places before next_.
    std::array<uint32_t, 31> words_{};
    size_t next_ = 0;
};

// Seeds the C library's generator, as srand(seed) does: where the program runs natively, the
// C library's own; in the page, an AdditiveRandom that stands in for it (its C library's
// generator is another), so that the emulators there draw the same numbers.
void SeedCRandom(uint32_t seed);

// What srand(1) sets, which a program's generator starts from: the sequence the emulators
// draw from at the start of every run.
inline constexpr uint32_t kRunRandomSeed = 1;

}  // namespace ts
