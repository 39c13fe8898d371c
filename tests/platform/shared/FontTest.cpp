#include "platform/shared/Font8x8.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>

namespace racer {
namespace {

using Glyph = std::array<std::uint8_t, 8>;

// Rows as "30 78 CC ..." so failures read like a font listing.
std::string hexRows(const Glyph& glyph) {
    std::string text;
    for (const std::uint8_t row : glyph) {
        std::array<char, 4> byte{};
        std::snprintf(byte.data(), byte.size(), "%02X", row);
        if (!text.empty()) {
            text += ' ';
        }
        text += byte.data();
    }
    return text;
}

struct GlyphCase {
    const char* name;
    std::size_t code;
    const char* rows;
};

void PrintTo(const GlyphCase& c, std::ostream* out) {
    *out << c.name;
}

class KnownGlyph : public ::testing::TestWithParam<GlyphCase> {};

TEST_P(KnownGlyph, MatchesTheRomBitmap) {
    const GlyphCase& c = GetParam();
    EXPECT_EQ(hexRows(kFont8x8[c.code]), c.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Font8x8, KnownGlyph,
    ::testing::Values(
        // name, code, rows from the top
        GlyphCase{"Null", 0x00, "00 00 00 00 00 00 00 00"},
        GlyphCase{"Space", 0x20, "00 00 00 00 00 00 00 00"},
        GlyphCase{"NoBreakSpace", 0xFF, "00 00 00 00 00 00 00 00"},
        GlyphCase{"LetterA", 0x41, "30 78 CC CC FC CC CC 00"},
        GlyphCase{"DigitZero", 0x30, "7C C6 CE DE F6 E6 7C 00"},
        // The descender reaches the bottom row: the cell is not cut off or shifted up.
        GlyphCase{"LetterG", 0x67, "00 00 76 CC CC 7C 0C F8"},
        // Control codes and 0x7F show the PC's symbols, not blanks.
        GlyphCase{"Smiley", 0x01, "7E 81 A5 81 BD 99 81 7E"},
        GlyphCase{"House", 0x7F, "00 10 38 6C C6 C6 FE 00"},
        // The blocks fill the cell edge to edge, so any row or column shift shows here.
        GlyphCase{"FullBlock", 0xDB, "FF FF FF FF FF FF FF FF"},
        GlyphCase{"LowerHalfBlock", 0xDC, "00 00 00 00 FF FF FF FF"},
        GlyphCase{"LeftHalfBlock", 0xDD, "F0 F0 F0 F0 F0 F0 F0 F0"},
        GlyphCase{"RightHalfBlock", 0xDE, "0F 0F 0F 0F 0F 0F 0F 0F"},
        GlyphCase{"UpperHalfBlock", 0xDF, "FF FF FF FF 00 00 00 00"},
        GlyphCase{"BoxVertical", 0xB3, "18 18 18 18 18 18 18 18"},
        GlyphCase{"BoxHorizontal", 0xC4, "00 00 00 00 FF 00 00 00"}),
    [](const ::testing::TestParamInfo<GlyphCase>& param) { return std::string(param.param.name); });

// Box-drawing pieces must join: the cross is exactly the vertical and horizontal lines overlaid.
TEST(Font8x8, BoxCrossIsTheVerticalAndHorizontalLinesOverlaid) {
    Glyph overlaid{};
    for (std::size_t y = 0; y < overlaid.size(); ++y) {
        overlaid[y] = static_cast<std::uint8_t>(kFont8x8[0xB3][y] | kFont8x8[0xC4][y]);
    }
    EXPECT_EQ(hexRows(kFont8x8[0xC5]), hexRows(overlaid));
}

// Capitals and digits stand on one baseline: their lowest row is row 6, with row 7 left for
// descenders. A glyph placed by its own height instead of the font's ascender would move.
TEST(Font8x8, CapitalsAndDigitsStandOnTheSameBaseline) {
    for (const auto& [first, last] : {std::array<std::size_t, 2>{'A', 'Z'}, {'0', '9'}}) {
        for (std::size_t code = first; code <= last; ++code) {
            SCOPED_TRACE(std::string(1, static_cast<char>(code)));
            EXPECT_NE(kFont8x8[code][6], 0);
            EXPECT_EQ(kFont8x8[code][7], 0);
        }
    }
}

// Only the three blank codes are empty, and no two codes share a glyph: a code mapped to the
// wrong character or to one the font lacks would break one or the other.
TEST(Font8x8, EveryVisibleCodeHasAGlyphOfItsOwn) {
    std::map<Glyph, std::size_t> firstCodeWith;
    for (std::size_t code = 0; code < kFont8x8.size(); ++code) {
        const Glyph& glyph = kFont8x8[code];
        const bool blank = glyph == Glyph{};
        EXPECT_EQ(blank, code == 0x00 || code == 0x20 || code == 0xFF) << "code " << code;
        if (blank) {
            continue;
        }
        const auto [it, inserted] = firstCodeWith.emplace(glyph, code);
        EXPECT_TRUE(inserted) << "codes " << it->second << " and " << code << " are both "
                              << hexRows(glyph);
    }
}

}  // namespace
}  // namespace racer
