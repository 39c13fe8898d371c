/*
 * Pins the game's random numbers to exact values: the step from state to state, the reseed from a
 * clock reading, and the scaling of a draw to a whole number below n. A draw is the new state
 * divided by 2^24, so states and draws can be checked against each other. Floats are compared for
 * equality throughout, since a difference in the last bit can change a result. One test runs
 * through every possible state to count where single-precision rounding matters.
 */
#include "platform/shared/NumberConversions.h"
#include "platform/shared/Random.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>

#include "platform/shared/GameClock.h"

namespace racer {
namespace {

// States are 24 bits wide, which a float's significand holds exactly, so turning a state into a
// float loses nothing.
constexpr std::uint32_t kStates = 1U << 24;

TEST(RandomTest, StepsFromTheStartingState) {
    RandomGenerator random;
    EXPECT_EQ(random.state(), 327'680U);

    EXPECT_EQ(random.nextRandom(), 0.7055475115776062F);
    EXPECT_EQ(random.state(), 11'837'123U);
    EXPECT_EQ(random.nextRandom(), 0.5334240198135376F);
    EXPECT_EQ(random.state(), 8'949'370U);
}

TEST(RandomTest, EveryDrawIsTheNewStateOver2To24) {
    RandomGenerator random;
    random.setState(kStates - 1);
    for (int i = 0; i < 1000; ++i) {
        const float value = random.nextRandom();
        ASSERT_LT(random.state(), kStates);
        // Scaling by a power of two is exact here, so the product must equal the state with no
        // tolerance.
        ASSERT_EQ(value * 16'777'216.0F, static_cast<float>(random.state()));
    }
}

// One second after midnight: the clock reading, its bit pattern, the reseed and the draw.
TEST(RandomTest, ReseedAndDrawAtOneSecondPastMidnight) {
    const float reading = clockReadingAt(1000);
    ASSERT_EQ(reading, 0.9890109896659851F);
    // Widened without change, as the game passes it.
    const auto seed = static_cast<double>(reading);
    // Only the upper half of the double is compared; it holds the sign, the exponent and the top
    // of the fraction.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(seed) >> 32, 0x3FEF'A5FAU);

    RandomGenerator random;
    random.reseed(seed);
    // 3FEFA5FA folded onto itself is 3FEF9A15; its low half lands in bits 8..23.
    EXPECT_EQ(random.state(), 10'097'920U);
    EXPECT_EQ(random.state(), 0x9A'1500U);

    const float draw = random.nextRandom();
    EXPECT_EQ(random.state(), 9'002'947U);
    EXPECT_EQ(draw, 0.5366174578666687F);
    // 0.5366 times 47 is about 25.22, rounded down to 25.
    EXPECT_EQ(wholeBelow(draw, 47), 25.0F);
}

TEST(RandomTest, ReseedReplacesBits8To23AndKeepsTheLowByte) {
    RandomGenerator random;
    random.setState(0xAB'CDEF);
    random.reseed(43200.0);  // noon
    // The upper half of 43200.0 is 40E51800; 40E5 xor 1800 gives 58E5 for bits 8 to 23, and the
    // low byte EF stays from before.
    EXPECT_EQ(random.state(), 0x58'E5EFU);

    // Zero folds to zero, leaving just the kept low byte.
    random.reseed(0.0);
    EXPECT_EQ(random.state(), 0xEFU);

    // The sign and the exponent take part; bits 24..31 stay clear.
    random.reseed(-1e300);
    EXPECT_LT(random.state(), kStates);
    EXPECT_EQ(random.state() & 0xFFU, 0xEFU);
    EXPECT_NE(random.state(), 0xEFU);
}

TEST(RandomTest, ProductRoundsToSingleBeforeRoundingDown) {
    RandomGenerator random;
    // Chosen for the state that follows: 8567089 times 47 is 402653183, one short of 24 times
    // 2^24, so the exact product lies just below 24.
    random.setState(6'345'862);  // the state before 8567089
    const float draw = random.nextRandom();
    ASSERT_EQ(random.state(), 8'567'089U);
    EXPECT_EQ(draw, 0.5106382966041565F);
    // 23.999999940395355 becomes 24.0 in single precision before it is rounded down.
    EXPECT_EQ(static_cast<double>(draw) * 47, 23.999999940395355);
    EXPECT_EQ(wholeBelow(draw, 47), 24.0F);
}

TEST(RandomTest, TheLargestDrawStaysBelowN) {
    // The highest state, 2^24 - 1, over 2^24. Its products must not round up to n itself, or a
    // draw could give an index one past the end.
    const float largest = 1.0F - 1.0F / 16'777'216.0F;
    EXPECT_EQ(static_cast<float>(static_cast<double>(largest) * 47), 46.999996185302734F);
    EXPECT_EQ(wholeBelow(largest, 47), 46.0F);
    EXPECT_EQ(static_cast<float>(static_cast<double>(largest) * 200), 199.99998474121094F);
    EXPECT_EQ(wholeBelow(largest, 200), 199.0F);
    EXPECT_EQ(wholeBelow(largest, 9), 8.0F);
    EXPECT_EQ(wholeBelow(0.0F, 47), 0.0F);
}

// For one n, how many states give a result one above the exact one, and the lowest and highest
// such result.
struct RoundUpCount {
    int n;
    int states;
    float lowest;
    float highest;
};

void PrintTo(const RoundUpCount& c, std::ostream* out) {
    *out << "n = " << c.n;
}

class WholeBelowOverEveryState : public ::testing::TestWithParam<RoundUpCount> {};

// Over all 2^24 draws, count those whose single-precision product reaches the next whole number.
TEST_P(WholeBelowOverEveryState, RoundsUpForExactlyTheseStates) {
    const RoundUpCount& expected = GetParam();
    int states = 0;
    float lowest = std::numeric_limits<float>::max();
    float highest = -1;
    float largestResult = -1;
    for (std::uint32_t state = 0; state < kStates; ++state) {
        const float draw = static_cast<float>(state) / 16'777'216.0F;
        const float result = wholeBelow(draw, expected.n);
        // The exact answer in integers: the shift by 24 divides by 2^24 and rounds down, with no
        // floating-point rounding involved.
        const auto exact =
            static_cast<float>((std::uint64_t{state} * static_cast<unsigned>(expected.n)) >> 24);
        largestResult = std::max(largestResult, result);
        if (result != exact) {
            // Rounding may lift a result by one whole number and no more.
            ASSERT_EQ(result, exact + 1) << state;
            ++states;
            lowest = std::min(lowest, result);
            highest = std::max(highest, result);
        }
    }
    EXPECT_EQ(states, expected.states);
    // Even with the rounding up, no draw reaches n.
    EXPECT_EQ(largestResult, static_cast<float>(expected.n - 1));
    // With no such state the two bounds still hold their starting values, so there is nothing to
    // compare.
    if (expected.states > 0) {
        EXPECT_EQ(lowest, expected.lowest);
        EXPECT_EQ(highest, expected.highest);
    }
}

INSTANTIATE_TEST_SUITE_P(GameDraws, WholeBelowOverEveryState,
                         ::testing::Values(RoundUpCount{9, 0, 0, 0}, RoundUpCount{47, 15, 24, 39},
                                           RoundUpCount{200, 74, 13, 195}),
                         [](const auto& instance) {
                             // Gives readable test names such as Below47.
                             return "Below" + std::to_string(instance.param.n);
                         });

TEST(RandomTest, RoundToIndexTiesToEven) {
    // A tie goes to the even neighbour: 46.5 down to 46, but 47.5 up to 48.
    EXPECT_EQ(roundToIndex(46.5F), 46);
    EXPECT_EQ(roundToIndex(47.5F), 48);
    EXPECT_EQ(roundToIndex(2.5F), 2);
    EXPECT_EQ(roundToIndex(3.5F), 4);
    EXPECT_EQ(roundToIndex(2.4F), 2);
    EXPECT_EQ(roundToIndex(2.6F), 3);
    EXPECT_EQ(roundToIndex(-1.5F), -2);
    EXPECT_EQ(roundToIndex(-0.5F), 0);
    // Values no colour field holds still give an int, not undefined behaviour.
    EXPECT_EQ(roundToIndex(1e20F), std::numeric_limits<int>::max());
    // Values out of range stop at the nearest limit of int, and NaN gives 0.
    EXPECT_EQ(roundToIndex(-1e20F), std::numeric_limits<int>::min());
    EXPECT_EQ(roundToIndex(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(RandomTest, RoundDownGivesTheLargestWholeNumberNotAbove) {
    EXPECT_EQ(roundDown(2.0F), 2.0F);
    EXPECT_EQ(roundDown(2.999F), 2.0F);
    EXPECT_EQ(roundDown(0.5F), 0.0F);
    // Rounds towards minus infinity; a cast to int would cut -0.5 to 0.
    EXPECT_EQ(roundDown(-0.5F), -1.0F);
}

}  // namespace
}  // namespace racer
