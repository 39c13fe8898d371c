#pragma once

#include <cmath>

namespace racer {

// std::nearbyint under the default rounding mode (nearest, ties to even), without the library
// call, which the drawing and colour paths make thousands of times a pass. Adding 2^52 to a
// smaller magnitude leaves no fraction bits, so the addition itself rounds, ties to even (2^52
// is even); taking 2^52 away again is exact. The sign goes back on afterwards, so -0.3 gives
// -0.0 as the library does. Magnitudes from 2^52 on are whole already; infinities and NaN come
// back unchanged.
inline double nearestEven(double value) {
    constexpr double kFirstAllWhole = 4503599627370496.0;  // 2^52
    const double magnitude = std::fabs(value);
    if (!(magnitude < kFirstAllWhole)) {
        return value;
    }
    return std::copysign((magnitude + kFirstAllWhole) - kFirstAllWhole, value);
}

}  // namespace racer
