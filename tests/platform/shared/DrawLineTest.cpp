#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/shared/Screen.h"

namespace racer {
namespace {

using Pixel = std::pair<int, int>;
using Pixels = std::vector<Pixel>;

// Every lit pixel, sorted by column, then row.
Pixels litPixels(const Frame& frame) {
    const FramePixels pixels = frame.snapshot();
    Pixels lit;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        if (pixels[i] != 0) {
            lit.emplace_back(static_cast<int>(i % kFrameWidth), static_cast<int>(i / kFrameWidth));
        }
    }
    std::sort(lit.begin(), lit.end());
    return lit;
}

Pixels sorted(Pixels pixels) {
    std::sort(pixels.begin(), pixels.end());
    return pixels;
}

Pixels linePixels(float x1, float y1, float x2, float y2) {
    Screen screen;
    screen.setScreenMode();
    screen.drawLine(x1, y1, x2, y2, 12);
    return litPixels(screen.frame());
}

struct Line {
    float x1;
    float y1;
    float x2;
    float y2;
};

// Lines inside the frame, with every pixel they must light.
struct PixelCase {
    std::string name;
    Line line;
    Pixels expected;
};

void PrintTo(const PixelCase& c, std::ostream* out) {
    *out << c.name;
}

class DrawLinePixels : public ::testing::TestWithParam<PixelCase> {};

TEST_P(DrawLinePixels, LightsExactlyThesePixels) {
    const PixelCase& c = GetParam();
    EXPECT_EQ(linePixels(c.line.x1, c.line.y1, c.line.x2, c.line.y2), sorted(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, DrawLinePixels,
    ::testing::Values(
        PixelCase{"HorizontalRight", {3, 5, 7, 5}, {{3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5}}},
        PixelCase{"HorizontalLeft", {7, 5, 3, 5}, {{3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5}}},
        PixelCase{"VerticalDown", {2, 1, 2, 4}, {{2, 1}, {2, 2}, {2, 3}, {2, 4}}},
        PixelCase{"VerticalUp", {2, 4, 2, 1}, {{2, 1}, {2, 2}, {2, 3}, {2, 4}}},
        PixelCase{"SinglePixel", {9, 9, 9, 9}, {{9, 9}}},
        PixelCase{"BottomRightCorner", {319, 199, 319, 199}, {{319, 199}}},
        PixelCase{"Diagonal", {0, 0, 3, 3}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        PixelCase{"AntiDiagonal", {3, 0, 0, 3}, {{3, 0}, {2, 1}, {1, 2}, {0, 3}}},
        // Steep: x runs in steps of 0.4 and rounds half away from zero.
        PixelCase{
            "SteepDown", {10, 0, 12, 5}, {{10, 0}, {10, 1}, {11, 2}, {11, 3}, {12, 4}, {12, 5}}},
        PixelCase{
            "SteepUp", {12, 5, 10, 0}, {{10, 0}, {10, 1}, {11, 2}, {11, 3}, {12, 4}, {12, 5}}},
        // A running value of exactly .5 rounds away from zero, not to even.
        PixelCase{"HalfStepRoundsUp", {0, 0, 2, 1}, {{0, 0}, {1, 1}, {2, 1}}},
        PixelCase{"HalfStepFalling", {0, 1, 2, 0}, {{0, 1}, {1, 1}, {2, 0}}},
        // Five single-precision steps of -0.3 from 83 come to 81.49998, so the sixth pixel is
        // at row 81; stepping in double would reach 81.5 and row 82.
        PixelCase{"ShallowSinglePrecision",
                  {10, 83, 20, 80},
                  {{10, 83},
                   {11, 83},
                   {12, 82},
                   {13, 82},
                   {14, 82},
                   {15, 81},
                   {16, 81},
                   {17, 81},
                   {18, 81},
                   {19, 80},
                   {20, 80}}},
        // Drawn the other way the running value passes 81.50002 and the pixel lands at row 82.
        PixelCase{"ShallowSinglePrecisionReversed",
                  {20, 80, 10, 83},
                  {{20, 80},
                   {19, 80},
                   {18, 81},
                   {17, 81},
                   {16, 81},
                   {15, 82},
                   {14, 82},
                   {13, 82},
                   {12, 82},
                   {11, 83},
                   {10, 83}}},
        PixelCase{"ShallowFromRowThree",
                  {0, 3, 10, 0},
                  {{0, 3},
                   {1, 3},
                   {2, 2},
                   {3, 2},
                   {4, 2},
                   {5, 2},
                   {6, 1},
                   {7, 1},
                   {8, 1},
                   {9, 0},
                   {10, 0}}},
        // Coordinates round to nearest, ties to even: 0.5 -> 0, 1.5 -> 2, 2.5 -> 2, 3.5 -> 4.
        PixelCase{"TiesToEvenHorizontal", {0.5F, 1.5F, 2.5F, 1.5F}, {{0, 2}, {1, 2}, {2, 2}}},
        PixelCase{"TiesToEvenNegativeHalf",
                  {-0.5F, 3.5F, 3.5F, 3.5F},
                  {{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}}},
        PixelCase{
            "TiesToEvenVertical", {2.5F, 10.5F, 2.4F, 12.6F}, {{2, 10}, {2, 11}, {2, 12}, {2, 13}}},
        // Crossing the left and top edges exactly at the corner leaves one pixel.
        PixelCase{"TouchesTopLeftCornerFromOutside", {-1, 1, 1, -1}, {{0, 0}}},
        PixelCase{"HugeAntiDiagonalTouchesCorner", {1e9F, -1e9F, -1e9F, 1e9F}, {{0, 0}}}),
    [](const auto& instance) { return instance.param.name; });

// Clipped lines: each must light exactly the pixels of the in-frame segment between its expected
// clipped ends (whose drawing the table above checks), or nothing.
struct ClipCase {
    std::string name;
    Line line;
    std::optional<Line> clipped;
};

void PrintTo(const ClipCase& c, std::ostream* out) {
    *out << c.name;
}

class DrawLineClipping : public ::testing::TestWithParam<ClipCase> {};

TEST_P(DrawLineClipping, DrawsTheClippedSegment) {
    const ClipCase& c = GetParam();
    const Pixels drawn = linePixels(c.line.x1, c.line.y1, c.line.x2, c.line.y2);
    if (!c.clipped) {
        EXPECT_TRUE(drawn.empty());
        return;
    }
    const Line& e = *c.clipped;
    EXPECT_EQ(drawn, linePixels(e.x1, e.y1, e.x2, e.y2));
    // Both clipped ends are among the pixels drawn.
    EXPECT_TRUE(std::binary_search(drawn.begin(), drawn.end(),
                                   Pixel{static_cast<int>(e.x1), static_cast<int>(e.y1)}));
    EXPECT_TRUE(std::binary_search(drawn.begin(), drawn.end(),
                                   Pixel{static_cast<int>(e.x2), static_cast<int>(e.y2)}));
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Lines, DrawLineClipping,
    ::testing::Values(
        // One end outside: the crossing row or column is rounded with ties to even.
        ClipCase{"RightEdgeCrossingTieToEven", {309, 10, 329, 27}, Line{309, 10, 319, 18}},
        ClipCase{"LeftEdgeCrossingTieToEven", {-10, 20, 10, 25}, Line{0, 22, 10, 25}},
        ClipCase{"TopEdgeCrossingTieToEven", {100, -10, 109, 10}, Line{104, 0, 109, 10}},
        ClipCase{"BottomEdgeCrossingTieToEven", {50, 190, 60, 210}, Line{50, 190, 54, 199}},
        ClipCase{"SecondEndOutside", {300, 180, 330, 210}, Line{300, 180, 319, 199}},
        // Beyond right and bottom: the right edge is tried first even where the bottom edge
        // would also give a crossing on the frame.
        ClipCase{"CornerRightEdgeFirst", {321, 218, 317, 174}, Line{319, 196, 317, 174}},
        ClipCase{"CornerRightCrossingOffFrame", {330, 230, 310, 190}, Line{314, 199, 310, 190}},
        // The second end is clipped against the segment as it stands after the first moved.
        ClipCase{"SecondEndAgainstMovedFirst", {375, 177, 297, 200}, Line{319, 194, 301, 199}},
        ClipCase{"BothEndsOutsideAcross", {-10, 100, 330, 100}, Line{0, 100, 319, 100}},
        ClipCase{"HugeHorizontal", {-1e9F, 100, 1e9F, 100}, Line{0, 100, 319, 100}},
        ClipCase{"HugeVertical", {160, 1e9F, 160, -1e9F}, Line{160, 199, 160, 0}},
        ClipCase{"HugeDiagonal", {-1e9F, -1e9F, 1e9F, 1e9F}, Line{0, 0, 199, 199}},
        ClipCase{"WallColumnFromBelowTheFrame", {40, 300, 40, 106}, Line{40, 199, 40, 106}},
        // Nothing drawn.
        ClipCase{"BothBeyondLeft", {-5, 0, -1, 100}, std::nullopt},
        ClipCase{"BothBeyondRight", {320, 0, 400, 50}, std::nullopt},
        ClipCase{"BothBeyondTop", {0, -1, 319, -1}, std::nullopt},
        ClipCase{"BothBeyondBottom", {10, 200, 20, 300}, std::nullopt},
        ClipCase{"RoundsToBeyondRight", {319.5F, 5, 319.6F, 9}, std::nullopt},
        ClipCase{"CrossingsOffTheFrame", {-10, 5, 5, -10}, std::nullopt},
        ClipCase{"HugeMissingTheFrame", {-1e9F, 5e8F, 5e8F, -1e9F}, std::nullopt},
        ClipCase{"NaN", {kNaN, 0, 10, 10}, std::nullopt},
        ClipCase{"NaNSecondEnd", {0, 0, 10, kNaN}, std::nullopt},
        ClipCase{"Infinity", {0, 0, kInf, 0}, std::nullopt},
        ClipCase{"NegativeInfinity", {5, -kInf, 5, 10}, std::nullopt}),
    [](const auto& instance) { return instance.param.name; });

TEST(DrawLineTest, ColourIsTakenModulo256AndLinesOverdraw) {
    Screen screen;
    screen.setScreenMode();
    screen.drawLine(0, 0, 9, 0, 256 + 7);
    screen.drawLine(0, 1, 9, 1, -1);
    screen.drawLine(5, 0, 5, 1, 0);
    EXPECT_EQ(screen.frame().pixel(0, 0), 7);
    EXPECT_EQ(screen.frame().pixel(9, 1), 255);
    EXPECT_EQ(screen.frame().pixel(5, 0), 0);
    EXPECT_EQ(screen.frame().pixel(5, 1), 0);
    EXPECT_EQ(litPixels(screen.frame()).size(), 18U);
}

// Ends far outside the frame in every direction: no crash or overflow (the sanitizer builds
// watch for it), and whatever is drawn is one unbroken run of pixels.
TEST(DrawLineTest, FarAwayEndsInEveryDirectionDrawOneUnbrokenRun) {
    const float far[] = {-1e9F, -321.0F, 160.0F, 520.0F, 1e9F};
    for (const float x1 : far) {
        for (const float y1 : far) {
            for (const float x2 : far) {
                for (const float y2 : far) {
                    const Pixels drawn = linePixels(x1, y1, x2, y2);
                    for (std::size_t i = 1; i < drawn.size(); ++i) {
                        // Sorted by column: neighbours along a line differ by at most one column.
                        ASSERT_LE(drawn[i].first - drawn[i - 1].first, 1)
                            << x1 << "," << y1 << " - " << x2 << "," << y2;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace racer
