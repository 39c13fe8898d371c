#pragma once

#include <climits>
#include <cmath>

#include "platform/shared/Rounding.h"

namespace racer {

// The game's two ways from a single to a whole number: rounding down for random draws, and
// rounding to nearest for palette indices. Both are fixed to the bit.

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
