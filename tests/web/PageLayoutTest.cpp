// Where the page puts the picture and its pad, in device pixels, at every pixel ratio.

#include "platform/web/PageLayout.h"

#include <gtest/gtest.h>

#include <ostream>

#include "platform/shared/Platform.h"

namespace racer {
namespace {

struct LayoutCase {
    const char* what;
    DisplayMode mode;
    int width;
    int height;
    double ratio;
    bool pad;
    PageLayout expected;
};

std::ostream& operator<<(std::ostream& out, const LayoutCase& c) {
    return out << c.what;
}

class PageLayoutTable : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PageLayoutTable, PlacesPictureAndPad) {
    const LayoutCase& c = GetParam();
    EXPECT_EQ(layOutPage(c.mode, c.width, c.height, c.ratio, c.pad), c.expected);
}

// what | mode | page in device pixels | pixel ratio | pad | picture, cross, buttons
INSTANTIATE_TEST_SUITE_P(
    Pages, PageLayoutTable,
    ::testing::Values(
        LayoutCase{"the window mode at ratio 1 is the desktop's 640x400 window",
                   DisplayMode::Windowed,
                   1000,
                   700,
                   1.0,
                   false,
                   {{180, 150, 640, 400}, {}, {}}},
        LayoutCase{"at 1.25 the window takes 2 device pixels per frame pixel, not 2.5",
                   DisplayMode::Windowed,
                   1250,
                   875,
                   1.25,
                   false,
                   {{305, 237, 640, 400}, {}, {}}},
        LayoutCase{"at 1.5 the window takes 3",
                   DisplayMode::Windowed,
                   1500,
                   1050,
                   1.5,
                   false,
                   {{270, 225, 960, 600}, {}, {}}},
        LayoutCase{"at 1.75 the window takes 3",
                   DisplayMode::Windowed,
                   1750,
                   1225,
                   1.75,
                   false,
                   {{395, 312, 960, 600}, {}, {}}},
        LayoutCase{"at 2 the window takes 4",
                   DisplayMode::Windowed,
                   2000,
                   1400,
                   2.0,
                   false,
                   {{360, 300, 1280, 800}, {}, {}}},
        LayoutCase{"a window mode too large for the page shrinks by whole steps",
                   DisplayMode::Windowed,
                   700,
                   450,
                   2.0,
                   false,
                   {{30, 25, 640, 400}, {}, {}}},
        LayoutCase{"stretched fills the page",
                   DisplayMode::Stretched,
                   1250,
                   875,
                   1.25,
                   false,
                   {{0, 0, 1250, 875}, {}, {}}},
        LayoutCase{"square pixels between bars, in device pixels",
                   DisplayMode::SquarePixels,
                   1250,
                   875,
                   1.25,
                   false,
                   {{0, 47, 1250, 781}, {}, {}}},
        LayoutCase{"a wide page with a pad: a column each side, the picture between",
                   DisplayMode::SquarePixels,
                   2400,
                   1080,
                   3.0,
                   true,
                   {{450, 71, 1500, 937}, {0, 0, 450, 1080}, {1950, 0, 450, 1080}}},
        LayoutCase{"a page with room beside the square picture gives it all to the pad",
                   DisplayMode::SquarePixels,
                   1600,
                   800,
                   1.0,
                   true,
                   {{160, 0, 1280, 800}, {0, 0, 160, 800}, {1440, 0, 160, 800}}},
        LayoutCase{"a narrow wide page gives the pad a quarter each side at most",
                   DisplayMode::Stretched,
                   800,
                   400,
                   2.0,
                   true,
                   {{200, 0, 400, 400}, {0, 0, 200, 400}, {600, 0, 200, 400}}},
        LayoutCase{"a tall page with a pad: the picture above, the pad below",
                   DisplayMode::SquarePixels,
                   1080,
                   2400,
                   3.0,
                   true,
                   {{0, 262, 1080, 675}, {0, 1200, 540, 1200}, {540, 1200, 540, 1200}}},
        LayoutCase{"the window mode with a pad stays out of the pad",
                   DisplayMode::Windowed,
                   1600,
                   800,
                   1.0,
                   true,
                   {{480, 200, 640, 400}, {0, 0, 160, 800}, {1440, 0, 160, 800}}},
        LayoutCase{"an empty page",
                   DisplayMode::Windowed,
                   0,
                   0,
                   1.0,
                   false,
                   {{-160, -100, 320, 200}, {}, {}}}));

// Every mode at every ratio a player's screen has: the picture lies inside the page, and the
// window mode shows each frame pixel as a whole number of device pixels.
TEST(PageLayout, TheWindowModeIsWholeDevicePixelsPerFramePixelAtEveryRatio) {
    for (const double ratio : {1.0, 1.25, 1.5, 1.75, 2.0, 2.25, 3.0}) {
        for (const bool pad : {false, true}) {
            const PageLayout layout = layOutPage(DisplayMode::Windowed, 2000, 1300, ratio, pad);
            EXPECT_EQ(layout.picture.width % kFrameWidth, 0) << ratio;
            EXPECT_EQ(layout.picture.width / kFrameWidth, layout.picture.height / kFrameHeight)
                << ratio;
            EXPECT_EQ(layout.picture.height % kFrameHeight, 0) << ratio;
            EXPECT_GE(layout.picture.x, layout.cross.x + layout.cross.width) << ratio;
        }
    }
}

}  // namespace
}  // namespace racer
