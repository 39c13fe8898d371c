#include "platform/shared/Palette.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace racer {
namespace {

// The bytes of an RGBA word as they lie in memory.
std::array<std::uint8_t, 4> bytesOf(std::uint32_t rgba) {
    std::array<std::uint8_t, 4> bytes{};
    std::memcpy(bytes.data(), &rgba, bytes.size());
    return bytes;
}

TEST(Palette, KnownEntries) {
    struct Entry {
        std::size_t index;
        int red, green, blue;
    };
    const std::array<Entry, 11> entries = {{
        // index, red, green, blue (6-bit)
        {0, 0, 0, 0},       // black
        {1, 0, 0, 42},      // blue
        {6, 42, 21, 0},     // brown: green is halved, not 42
        {7, 42, 42, 42},    // light grey
        {8, 21, 21, 21},    // dark grey
        {15, 63, 63, 63},   // white
        {16, 0, 0, 0},      // grey ramp starts at black...
        {31, 63, 63, 63},   // ...and ends at white
        {32, 0, 0, 63},     // hue circle, bright
        {104, 0, 0, 28},    // hue circle, medium
        {247, 11, 12, 16},  // last entry of the dim circle
    }};
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.index);
        const Dac6& c = kVgaPalette[e.index];
        EXPECT_EQ(c.red, e.red);
        EXPECT_EQ(c.green, e.green);
        EXPECT_EQ(c.blue, e.blue);
    }
}

TEST(Palette, TopEightEntriesAreBlack) {
    for (std::size_t i = 248; i < 256; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kVgaPalette[i].red, 0);
        EXPECT_EQ(kVgaPalette[i].green, 0);
        EXPECT_EQ(kVgaPalette[i].blue, 0);
    }
}

TEST(Palette, EveryComponentFitsTheSixBitDac) {
    for (std::size_t i = 0; i < kVgaPalette.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(kVgaPalette[i].red, 63);
        EXPECT_LE(kVgaPalette[i].green, 63);
        EXPECT_LE(kVgaPalette[i].blue, 63);
    }
}

TEST(Palette, DacTo8BitRoundsToNearest) {
    struct Case {
        std::uint8_t dac;
        int eightBit;
    };
    const std::array<Case, 8> cases = {{
        // 6-bit, 8-bit
        {0, 0},
        {1, 4},
        {10, 40},  // 40.48 rounds down
        {11, 45},  // 44.52 rounds up; truncating would give 44
        {21, 85},
        {32, 130},  // 129.52 rounds up
        {42, 170},
        {63, 255},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.dac));
        EXPECT_EQ(dacTo8Bit(c.dac), c.eightBit);
    }
}

TEST(Palette, RgbaBytesAreRedGreenBlueOpaqueInMemoryOrder) {
    const std::array<std::uint32_t, 256> rgba = paletteRgba();
    using Bytes = std::array<std::uint8_t, 4>;
    EXPECT_EQ(bytesOf(rgba[0]), (Bytes{0, 0, 0, 255}));
    EXPECT_EQ(bytesOf(rgba[1]), (Bytes{0, 0, 170, 255}));
    EXPECT_EQ(bytesOf(rgba[6]), (Bytes{170, 85, 0, 255}));
    EXPECT_EQ(bytesOf(rgba[15]), (Bytes{255, 255, 255, 255}));
}

// Every entry, not just the sampled ones, converts its own palette colour.
TEST(Palette, RgbaHoldsEveryEntryConverted) {
    const std::array<std::uint32_t, 256> rgba = paletteRgba();
    for (std::size_t i = 0; i < rgba.size(); ++i) {
        SCOPED_TRACE(i);
        const Dac6& c = kVgaPalette[i];
        const std::array<std::uint8_t, 4> expected = {dacTo8Bit(c.red), dacTo8Bit(c.green),
                                                      dacTo8Bit(c.blue), 255};
        EXPECT_EQ(bytesOf(rgba[i]), expected);
    }
}

}  // namespace
}  // namespace racer
