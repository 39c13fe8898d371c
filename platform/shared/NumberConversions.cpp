#include "platform/shared/NumberConversions.h"

#include <cstdint>

namespace racer {

float roundDown(float value) {
    // Every draw lands here: for positive values below 2^23 truncation is the floor and much
    // cheaper than the library call. Everything else, zero's sign included, goes to std::floor.
    constexpr float kFirstAllWhole = 8388608.0F;  // 2^23: every single from here on is whole
    if (value > 0.0F && value < kFirstAllWhole) {
        return static_cast<float>(static_cast<std::int32_t>(value));
    }
    return std::floor(value);
}

float wholeBelow(float draw, int n) {
    // The product is rounded to single precision before it is rounded down, so a product just
    // below a whole number counts as that whole number.
    const auto product = static_cast<float>(static_cast<double>(draw) * n);
    return roundDown(product);
}

}  // namespace racer
