#pragma once

#include <cstdint>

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

}  // namespace racer
