#include "platform/shared/Random.h"

#include <cstdint>
#include <cstring>

namespace racer {

namespace {

constexpr std::uint32_t kMultiplier = 16'598'013;
constexpr std::uint32_t kIncrement = 12'820'163;
constexpr std::uint32_t kStateMask = 0xFF'FFFF;
constexpr float kStateRange = 16'777'216.0F;  // 2^24

}  // namespace

void RandomGenerator::reseed(double seed) {
    // Only the upper half of the double's bit pattern counts: sign, exponent, top fraction bits.
    // Copied rather than std::bit_cast, which the page's C++ library does not have yet.
    std::uint64_t bits = 0;
    static_assert(sizeof bits == sizeof seed);
    std::memcpy(&bits, &seed, sizeof bits);
    const auto upper = static_cast<std::uint32_t>(bits >> 32);
    const std::uint32_t folded = upper ^ (upper >> 16);
    state_ = ((folded & 0xFFFFu) << 8) | (state_ & 0xFFu);
}

float RandomGenerator::nextRandom() {
    // The product wraps at 2^32 first; only the low 24 bits are kept.
    state_ = (state_ * kMultiplier + kIncrement) & kStateMask;
    return static_cast<float>(state_) / kStateRange;
}

}  // namespace racer
