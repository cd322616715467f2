// The 128-bit products and quotients the clock conversions are made of, against products worked
// out beforehand: the extremes of 64 bits, carries across the halves, long division with and
// without a carry out of the remainder.
#include "platform/wide.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/clock.h"

namespace ts {
namespace {

struct WideCase {
    uint64_t a, b, d;
    Wide product;   // a * b
    Wide quotient;  // a * b / d
    uint64_t remainder;
};

// Worked out with arbitrary-precision integers.
constexpr WideCase kCases[] = {
    {0x0u, 0x0u, 0x1u, {0x0u, 0x0u}, {0x0u, 0x0u}, 0x0u},
    {0x1u, 0x1u, 0x1u, {0x0u, 0x1u}, {0x0u, 0x1u}, 0x0u},
    {0xFFFFFFFFFFFFFFFFu,
     0xFFFFFFFFFFFFFFFFu,
     0xFFFFFFFFFFFFFFFFu,
     {0xFFFFFFFFFFFFFFFEu, 0x1u},
     {0x0u, 0xFFFFFFFFFFFFFFFFu},
     0x0u},
    {0xFFFFFFFFFFFFFFFFu,
     0xFFFFFFFFFFFFFFFFu,
     0x1u,
     {0xFFFFFFFFFFFFFFFEu, 0x1u},
     {0xFFFFFFFFFFFFFFFEu, 0x1u},
     0x0u},
    {0xFFFFFFFFFFFFFFFFu,
     0xFFFFFFFFFFFFFFFFu,
     0x3u,
     {0xFFFFFFFFFFFFFFFEu, 0x1u},
     {0x5555555555555554u, 0xAAAAAAAAAAAAAAABu},
     0x0u},
    {0x100000000u, 0x100000000u, 0x7u, {0x1u, 0x0u}, {0x0u, 0x2492492492492492u}, 0x2u},
    // Ten hours at 33 MHz in millionths of a cycle, at 48 kHz.
    {0x1A60FF877510000u,
     0xBB80u,
     0x1F78A40u,
     {0x135u, 0x20B27B63D3800000u},
     {0x0u, 0x9D29229E0000u},
     0x0u},
    {0x2BDC545D6B4B87u,
     0x15EE2A320FF453Fu,
     0x3B9ACA07u,
     {0x3C1E0FCD2428u, 0x5774B237043BF939u},
     {0x10233u, 0xCFB300BEC87BCD5Cu},
     0x1B76C3B5u},
    {0xFFFFFFFFFFFFFFFFu,
     0x2u,
     0xFFFFFFFFFFFFFFFFu,
     {0x1u, 0xFFFFFFFFFFFFFFFEu},
     {0x0u, 0x2u},
     0x0u},
    // The remainder passes 2^63 during the division and its doubling carries out of 64 bits.
    {0x8000000000000000u,
     0x2u,
     0x8000000000000001u,
     {0x1u, 0x0u},
     {0x0u, 0x1u},
     0x7FFFFFFFFFFFFFFFu},
    {0x8AC7230489E80000u,
     0x8AC7230489E80000u,
     0x8AC7230489E7FFFFu,
     {0x4B3B4CA85A86C47Au, 0x098A224000000000u},
     {0x0u, 0x8AC7230489E80001u},
     0x1u},
    // The largest 32-bit halves: the middle column's carries.
    {0xFFFFFFFFu,
     0xFFFFFFFFu,
     0x100000001u,
     {0x0u, 0xFFFFFFFE00000001u},
     {0x0u, 0xFFFFFFFDu},
     0x4u},
};

TEST(Wide, GivenKnownProductsThenMultiplyAndDivideGiveThemExactly) {
    for (const WideCase& c : kCases) {
        const Wide product = Multiply(c.a, c.b);
        EXPECT_EQ(product.high, c.product.high) << std::hex << c.a << " * " << c.b;
        EXPECT_EQ(product.low, c.product.low) << std::hex << c.a << " * " << c.b;
        const WideDivision division = Divide(product, c.d);
        EXPECT_EQ(division.quotient, c.quotient) << std::hex << c.a << " * " << c.b << " / " << c.d;
        EXPECT_EQ(division.remainder, c.remainder)
            << std::hex << c.a << " * " << c.b << " % " << c.d;
        EXPECT_EQ(MulDiv(c.a, c.b, c.d), c.quotient.low);
    }
}

TEST(Wide, GivenASumPastTheLowHalfThenItCarriesIntoTheHighHalf) {
    EXPECT_EQ(Add({0x0u, 0xFFFFFFFFFFFFFFFFu}, 1), (Wide{0x1u, 0x0u}));
    EXPECT_EQ(Add({0x5u, 0xFFFFFFFFFFFFFFF0u}, 0x20u), (Wide{0x6u, 0x10u}));
    EXPECT_EQ(Add({0x5u, 0x10u}, 0x20u), (Wide{0x5u, 0x30u}));
    EXPECT_EQ(Add({0xFFFFFFFFFFFFFFFFu, 0xFFFFFFFFFFFFFFFFu}, 1), (Wide{0x0u, 0x0u}));
}

// Where the compiler has a 128-bit integer of its own (64-bit targets), many more against it.
#ifdef __SIZEOF_INT128__
TEST(Wide, GivenRandomOperandsThenTheResultsAreTheCompilersOwn128BitOnes) {
    __extension__ typedef unsigned __int128 Native;
    std::mt19937_64 random(20260103);
    for (int i = 0; i < 100'000; ++i) {
        // Operands of every width, so that both halves and both division paths are met.
        const uint64_t a = random() >> (random() % 64);
        const uint64_t b = random() >> (random() % 64);
        const uint64_t d = (random() >> (random() % 64)) | 1;
        const Native product = Native(a) * b;
        const WideDivision division = Divide(Multiply(a, b), d);
        const Native quotient = product / d;
        ASSERT_EQ(division.quotient.high, uint64_t(quotient >> 64)) << a << " " << b << " " << d;
        ASSERT_EQ(division.quotient.low, uint64_t(quotient)) << a << " " << b << " " << d;
        ASSERT_EQ(division.remainder, uint64_t(product % d)) << a << " " << b << " " << d;
    }
}
#endif

}  // namespace
}  // namespace ts
