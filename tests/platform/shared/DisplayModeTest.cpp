// The window layer's decisions that need no window: display modes and picture placement.

#include <gtest/gtest.h>

#include <ostream>

#include "platform/shared/DisplayMode.h"

namespace racer {
namespace {

TEST(DisplayMode, AltEnterCyclesThroughAllFiveModesAndBack) {
    // The expected order of the cycle; the two tables below go by the same index, so a new mode
    // needs an entry in all three.
    const std::vector<DisplayMode> order = {
        DisplayMode::Stretched, DisplayMode::StretchedSmoothed, DisplayMode::SquarePixels,
        DisplayMode::SquarePixelsSmoothed, DisplayMode::Windowed};
    const std::vector<bool> fullScreen = {true, true, true, true, false};
    const std::vector<bool> smoothed = {false, true, false, true, false};
    for (std::size_t i = 0; i < order.size(); ++i) {
        // The remainder closes the cycle: after index 4, (4 + 1) % 5 = 0 leads from Windowed back
        // to Stretched.
        EXPECT_EQ(nextDisplayMode(order[i]), order[(i + 1) % order.size()]) << i;
        EXPECT_EQ(isFullScreen(order[i]), fullScreen[i]) << i;
        EXPECT_EQ(isSmoothed(order[i]), smoothed[i]) << i;
    }
}

// The table fills these fields by position, so their order here must match its rows.
struct ViewportCase {
    const char* what;
    DisplayMode mode;
    int width;
    int height;
    Viewport expected;
};

// The suite has no name generator, so its cases are only numbered; this text is what tells a
// reader which one failed.
std::ostream& operator<<(std::ostream& out, const ViewportCase& c) {
    return out << c.what;
}

class PictureViewport : public ::testing::TestWithParam<ViewportCase> {};

TEST_P(PictureViewport, PlacesTheFrame) {
    const ViewportCase& c = GetParam();
    // With square pixels the picture keeps the frame's 320:200 shape and is centred. At 1280 x 600
    // the height limits it: 600 * 320 / 200 = 960 wide, with (1280 - 960) / 2 = 160 on the left.
    // At 1024 x 768 the width does: 1024 * 200 / 320 = 640 high, with 64 above. Halves round down,
    // so 361 spare columns put 180 on the left and 181 on the right.
    EXPECT_EQ(pictureViewport(c.mode, c.width, c.height), c.expected);
}

// what | mode | window | picture x, y, width, height (y from the top)
INSTANTIATE_TEST_SUITE_P(
    Modes, PictureViewport,
    ::testing::Values(
        ViewportCase{
            "stretched fills a wide screen", DisplayMode::Stretched, 1280, 600, {0, 0, 1280, 600}},
        ViewportCase{
            "smoothed stretched too", DisplayMode::StretchedSmoothed, 1024, 768, {0, 0, 1024, 768}},
        ViewportCase{
            "windowed fills its window", DisplayMode::Windowed, 640, 400, {0, 0, 640, 400}},
        ViewportCase{"square pixels on a wide screen: bars left and right",
                     DisplayMode::SquarePixels,
                     1280,
                     600,
                     {160, 0, 960, 600}},
        ViewportCase{"square pixels on a 4:3 screen: bars above and below",
                     DisplayMode::SquarePixelsSmoothed,
                     1024,
                     768,
                     {0, 64, 1024, 640}},
        ViewportCase{"square pixels on a 16:10 screen: no bars",
                     DisplayMode::SquarePixels,
                     1920,
                     1200,
                     {0, 0, 1920, 1200}},
        ViewportCase{"odd remainder: the extra pixel goes right",
                     DisplayMode::SquarePixels,
                     1001,
                     400,
                     {180, 0, 640, 400}},
        ViewportCase{"odd remainder: the extra pixel goes below",
                     DisplayMode::SquarePixels,
                     320,
                     201,
                     {0, 0, 320, 200}},
        ViewportCase{
            "a window too thin for a whole row", DisplayMode::SquarePixels, 1, 600, {0, 300, 1, 0}},
        ViewportCase{"an empty window", DisplayMode::SquarePixels, 0, 0, {0, 0, 0, 0}},
        ViewportCase{
            "a negative size is taken as empty", DisplayMode::Stretched, -5, 10, {0, 0, 0, 10}}));

}  // namespace
}  // namespace racer
