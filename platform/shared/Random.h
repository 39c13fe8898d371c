#pragma once

#include <climits>
#include <cmath>
#include <cstdint>

#include "platform/shared/Rounding.h"

namespace racer {

// The game's 24-bit linear congruential generator, reseeded from the clock before each draw.
class RandomGenerator {
  public:
    static constexpr std::uint32_t kInitialState = 327'680;  // 5 * 65536

    // Keeps bits 0..7 of the state and replaces bits 8..23 with the upper half of the seed's
    // double bit pattern folded onto itself.
    void reseed(double seed);
    // Advances the state one step and returns it divided by 2^24.
    float nextRandom();

    [[nodiscard]] std::uint32_t state() const { return state_; }
    void setState(std::uint32_t state) { state_ = state & 0xFF'FFFFu; }

  private:
    std::uint32_t state_ = kInitialState;
};

// The largest whole number not above `value`, as a single.
float roundDown(float value);

// A random whole number below n from one draw: the product draw*n is formed exactly, rounded to
// single precision, then rounded down. The single rounding comes first on purpose: a product
// just below a whole number becomes that whole number (a draw of 0.5106382966041565 times 47
// gives 24, not 23).
float wholeBelow(float draw, int n);

// The palette index of a colour field: nearest whole number, ties to even (2.5 gives 2).
// Inline: every wall column asks it once.
inline int roundToIndex(float value) {
    const double rounded = nearestEven(static_cast<double>(value));
    if (std::isnan(rounded)) {
        return 0;
    }
    if (rounded <= INT_MIN) {
        return INT_MIN;
    }
    if (rounded >= INT_MAX) {
        return INT_MAX;
    }
    return static_cast<int>(rounded);
}

}  // namespace racer
