// Exact unsigned 128-bit arithmetic in two 64-bit halves: the product of two 64-bit values and
// its quotient and remainder by a 64-bit divisor, as the conversions between clocks need them.
// Written out here rather than left to a compiler's 128-bit integer type, which 32-bit targets do
// not have: the same results, bit for bit, on every target.
#pragma once

#include <cstdint>

namespace ts {

struct Wide {
    uint64_t high = 0;
    uint64_t low = 0;

    friend bool operator==(const Wide&, const Wide&) = default;
};

// a * b, exactly: four 32 x 32-bit partial products.
inline Wide Multiply(uint64_t a, uint64_t b) {
    const uint64_t aLow = a & 0xFFFF'FFFFu;
    const uint64_t aHigh = a >> 32;
    const uint64_t bLow = b & 0xFFFF'FFFFu;
    const uint64_t bHigh = b >> 32;
    const uint64_t lowLow = aLow * bLow;
    const uint64_t highLow = aHigh * bLow;
    const uint64_t lowHigh = aLow * bHigh;
    const uint64_t highHigh = aHigh * bHigh;
    // The middle column: each term below 2^32, so their sum cannot overflow.
    const uint64_t middle = (lowLow >> 32) + (highLow & 0xFFFF'FFFFu) + (lowHigh & 0xFFFF'FFFFu);
    return {highHigh + (highLow >> 32) + (lowHigh >> 32) + (middle >> 32),
            (middle << 32) | (lowLow & 0xFFFF'FFFFu)};
}

// w + b, modulo 2^128.
inline Wide Add(Wide w, uint64_t b) {
    const uint64_t low = w.low + b;
    return {w.high + (low < b ? 1 : 0), low};
}

struct WideDivision {
    Wide quotient;
    uint64_t remainder = 0;
};

// n / d and n % d for d > 0. The high half divides natively; the rest is long division one bit
// at a time, which only runs when the dividend does not fit in 64 bits.
inline WideDivision Divide(Wide n, uint64_t d) {
    if (n.high == 0) return {{0, n.low / d}, n.low % d};
    const uint64_t quotientHigh = n.high / d;
    uint64_t remainder = n.high % d;
    uint64_t quotientLow = 0;
    for (int bit = 63; bit >= 0; --bit) {
        // remainder < d before the shift; 2 * remainder + 1 may pass 2^64, and then it is
        // certainly at least d, so the subtraction, taken modulo 2^64, is exact.
        const bool carry = (remainder >> 63) != 0;
        remainder = (remainder << 1) | ((n.low >> bit) & 1);
        quotientLow <<= 1;
        if (carry || remainder >= d) {
            remainder -= d;
            quotientLow |= 1;
        }
    }
    return {{quotientHigh, quotientLow}, remainder};
}

}  // namespace ts
