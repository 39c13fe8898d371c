#include "platform/shared/Rounding.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace racer {
namespace {

// The drawing and colour paths rely on nearestEven being the library's rounding to the bit:
// sign of zero included, since a -0.0 end takes the same path as a 0.0 end only if it stays a
// zero.
void expectSameAsLibrary(double value) {
    const double expected = std::nearbyint(value);
    const double actual = nearestEven(value);
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << value;
        return;
    }
    EXPECT_EQ(std::bit_cast<std::uint64_t>(actual), std::bit_cast<std::uint64_t>(expected))
        << std::hexfloat << value << " gives " << actual << ", not " << expected;
}

TEST(RoundingTest, EdgeValuesRoundLikeTheLibrary) {
    constexpr double kTwo52 = 4503599627370496.0;
    // Not constexpr: std::nextafter is a constant expression only to GCC.
    const std::array kValues{
        0.0,
        -0.0,
        0.3,
        -0.3,
        0.5,
        -0.5,
        1.5,
        -1.5,
        2.5,
        -2.5,
        0.49999999999999994,
        -0.49999999999999994,
        std::nextafter(0.5, 1.0),
        kTwo52 - 0.5,
        -(kTwo52 - 0.5),
        kTwo52 - 1.5,
        kTwo52,
        -kTwo52,
        kTwo52 + 1,
        2 * kTwo52 + 2,
        std::numeric_limits<double>::denorm_min(),
        -std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::max(),
        std::numeric_limits<double>::lowest(),
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(),
    };
    for (const double value : kValues) {
        expectSameAsLibrary(value);
    }
}

// Every half between -2000 and 2000, and its neighbours on either side: the ties and the values
// that must not be taken for ties.
TEST(RoundingTest, HalvesAndTheirNeighboursRoundLikeTheLibrary) {
    for (int twice = -4001; twice <= 4001; twice += 2) {
        const double half = twice / 2.0;
        expectSameAsLibrary(half);
        expectSameAsLibrary(std::nextafter(half, -INFINITY));
        expectSameAsLibrary(std::nextafter(half, INFINITY));
        expectSameAsLibrary(static_cast<double>(std::nextafter(static_cast<float>(half), 0.0F)));
    }
}

// Widened singles of every exponent, as the line ends arrive: bit patterns a prime apart.
TEST(RoundingTest, SinglesOfEveryMagnitudeRoundLikeTheLibrary) {
    constexpr std::uint32_t kStride = 65'521;
    for (std::uint64_t bits = 0; bits <= 0xFFFF'FFFFu; bits += kStride) {
        expectSameAsLibrary(
            static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(bits))));
    }
}

}  // namespace
}  // namespace racer
