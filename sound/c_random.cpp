// The C library's generator, seeded for a run, and in the page a rand() that gives the native
// C library's sequence.
#include "sound/private/c_random.h"

#if !defined(__EMSCRIPTEN__)
#include <cstdlib>
#endif

namespace ts {

void AdditiveRandom::Seed(uint32_t seed) {
    constexpr int64_t kModulus = 2'147'483'647;  // 2^31 - 1
    std::array<uint32_t, 34> r{};
    // The seed is taken as a signed 32-bit word, and the step keeps its sign's remainder.
    int64_t word = int32_t(seed == 0 ? 1 : seed);
    r[0] = uint32_t(word);
    for (size_t i = 1; i < 31; ++i) {
        word = word * 16'807 % kModulus;
        if (word < 0) word += kModulus;
        r[i] = uint32_t(word);
    }
    for (size_t i = 31; i < 34; ++i) r[i] = r[i - 31];
    // The window of the last 31 words holds r[3..33]; next_ points at r[3], the oldest.
    for (size_t i = 0; i < 31; ++i) words_[i] = r[i + 3];
    next_ = 0;
    for (int i = 0; i < 310; ++i) Next();
}

int32_t AdditiveRandom::Next() {
    // r[i] = r[i - 31] + r[i - 3]: the oldest word is replaced by the new one.
    const uint32_t value = words_[next_] + words_[(next_ + 28) % 31];
    words_[next_] = value;
    next_ = (next_ + 1) % 31;
    return int32_t(value >> 1);
}

#if defined(__EMSCRIPTEN__)

namespace {

// The page's C library generator. The page runs on one thread, and this is the C library's own
// global state, taken over.
AdditiveRandom pageRandom;

}  // namespace

void SeedCRandom(uint32_t seed) {
    pageRandom.Seed(seed);
}

}  // namespace ts

// The C library's rand() and srand() in the page, for the emulators compiled into it: this
// definition takes the place of the C library's.
extern "C" int rand(void) {
    return ts::pageRandom.Next();
}

extern "C" void srand(unsigned seed) {
    ts::pageRandom.Seed(seed);
}

#else

void SeedCRandom(uint32_t seed) {
    std::srand(seed);
}

}  // namespace ts

#endif
