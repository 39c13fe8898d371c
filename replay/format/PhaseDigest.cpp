#include "replay/format/PhaseDigest.h"

#include <cstddef>
#include <cstring>

#include "game/core/GameState.h"

namespace racer {

namespace {

constexpr std::uint64_t kPrime1 = 0x9E37'79B1'85EB'CA87ULL;
constexpr std::uint64_t kPrime2 = 0xC2B2'AE3D'27D4'EB4FULL;

// Rotated by hand: the page's C++ library has no std::rotl yet.
constexpr std::uint64_t rotateLeft31(std::uint64_t x) {
    return (x << 31) | (x >> 33);
}

constexpr std::uint64_t mix(std::uint64_t hash, std::uint64_t value) {
    return rotateLeft31(hash ^ (value * kPrime2)) * kPrime1;
}

// The last step of a 64-bit mixer, so that the top 8 bits depend on every input bit.
constexpr std::uint64_t finish(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58'476D'1CE4'E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D0'49BB'1331'11EBULL;
    return x ^ (x >> 31);
}

std::uint64_t hashFrame(const FramePixels& pixels) {
    static_assert(kFramePixels % 8 == 0);
    std::uint64_t hash = kPrime2;
    for (std::size_t i = 0; i < pixels.size(); i += 8) {
        // Little-endian whatever the machine, so that every build hashes alike.
        std::uint64_t word = 0;
        for (std::size_t b = 0; b < 8; ++b) {
            word |= std::uint64_t{pixels[i + b]} << (8 * b);
        }
        hash = mix(hash, word);
    }
    return hash;
}

}  // namespace

void PhaseDigest::input(InputKind kind, std::uint64_t call, std::uint32_t ms,
                        std::string_view key) {
    // Apart from any phase's number, so that an input never mixes as a phase would.
    std::uint64_t hash = mix(chain_, 0x100 + static_cast<std::uint64_t>(kind));
    hash = mix(hash, call);
    hash = mix(hash, ms);
    hash = mix(hash, key.size());
    for (const char c : key) {
        hash = mix(hash, static_cast<unsigned char>(c));
    }
    chain_ = finish(hash);
}

std::uint64_t PhaseDigest::step(GamePhase phase, const GameState& state, std::uint64_t calls,
                                std::uint32_t randomState, const Frame& frame) {
    if (frameDrawn_) {
        frameHash_ = hashFrame(frame.pixels());
        frameDrawn_ = false;
    }
    std::uint64_t hash = mix(chain_, static_cast<std::uint64_t>(phase));
    hash = mix(hash, calls);
    hash = mix(hash, randomState);
    hash = mix(hash, frameHash_);
    for (const GameStateNumber& field : kGameStateNumbers) {
        // The number's bits, copied rather than std::bit_cast, which the page's C++ library
        // does not have yet.
        std::uint32_t bits = 0;
        static_assert(sizeof bits == sizeof(float));
        std::memcpy(&bits, &(state.*field.member), sizeof bits);
        hash = mix(hash, bits);
    }
    hash = mix(hash, state.lastKey.size());
    for (const char c : state.lastKey) {
        hash = mix(hash, static_cast<unsigned char>(c));
    }
    chain_ = finish(hash);
    return chain_;
}

}  // namespace racer
