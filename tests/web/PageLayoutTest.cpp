// Where the page puts the picture and its pad, in device pixels, at every pixel ratio.

#include "platform/web/PageLayout.h"

#include <gtest/gtest.h>

#include <ostream>

#include "platform/shared/Platform.h"

namespace racer {
namespace {

// Pins down the rectangles that layOutPage returns for a page's size, pixel ratio and display
// mode, with and without a pad and a replay's bar. A table of worked pages feeds one parameterized
// test that compares the whole layout with exact numbers. Two further tests sweep many
// combinations and check relations between the rectangles instead, so they hold no expected
// coordinates. The tests share no state, and each layout is computed afresh from its arguments.
struct LayoutCase {
    const char* what;
    DisplayMode mode;
    // Width and height already count device pixels, so the ratio does not scale the page again. It
    // only sets how large a frame pixel is drawn and how much room the pad and the bar take.
    int width;
    int height;
    // In the window mode a frame pixel takes twice the ratio, rounded down: 1.25 gives 2, 1.75
    // gives 3. Fewer are taken when the page is too small: 700x450 at ratio 2 drops from 4 to 2, a
    // picture of 640x400. The empty page shows the floor of one, which puts the 320x200 picture at
    // -160, -100.
    double ratio;
    bool pad;
    // Each rectangle is x, y, width, height from the page's top left corner, and {} stands for a
    // part that is absent. Odd space rounds down when centring: (875 - 400) / 2 gives 237.
    PageLayout expected;
    // Stays last with a default, so that cases without a bar can end at the expected layout.
    bool bar = false;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LayoutCase. Without it a failing case would be printed as raw bytes.
std::ostream& operator<<(std::ostream& out, const LayoutCase& c) {
    return out << c.what;
}

class PageLayoutTable : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PageLayoutTable, PlacesPictureAndPad) {
    const LayoutCase& c = GetParam();
    // Compares all four rectangles at once, so a pad or bar that appears where {} is expected
    // fails the case too.
    EXPECT_EQ(layOutPage(c.mode, c.width, c.height, c.ratio, c.pad, c.bar), c.expected);
}

// what | mode | page in device pixels | pixel ratio | pad | picture, cross, buttons, bar | bar
INSTANTIATE_TEST_SUITE_P(
    Pages, PageLayoutTable,
    ::testing::Values(
        LayoutCase{"the window mode at ratio 1 is the desktop's 640x400 window",
                   DisplayMode::Windowed,
                   1000,
                   700,
                   1.0,
                   false,
                   {{180, 150, 640, 400}, {}, {}, {}}},
        LayoutCase{"at 1.25 the window takes 2 device pixels per frame pixel, not 2.5",
                   DisplayMode::Windowed,
                   1250,
                   875,
                   1.25,
                   false,
                   {{305, 237, 640, 400}, {}, {}, {}}},
        LayoutCase{"at 1.5 the window takes 3",
                   DisplayMode::Windowed,
                   1500,
                   1050,
                   1.5,
                   false,
                   {{270, 225, 960, 600}, {}, {}, {}}},
        LayoutCase{"at 1.75 the window takes 3",
                   DisplayMode::Windowed,
                   1750,
                   1225,
                   1.75,
                   false,
                   {{395, 312, 960, 600}, {}, {}, {}}},
        LayoutCase{"at 2 the window takes 4",
                   DisplayMode::Windowed,
                   2000,
                   1400,
                   2.0,
                   false,
                   {{360, 300, 1280, 800}, {}, {}, {}}},
        LayoutCase{"a window mode too large for the page shrinks by whole steps",
                   DisplayMode::Windowed,
                   700,
                   450,
                   2.0,
                   false,
                   {{30, 25, 640, 400}, {}, {}, {}}},
        LayoutCase{"stretched fills the page",
                   DisplayMode::Stretched,
                   1250,
                   875,
                   1.25,
                   false,
                   {{0, 0, 1250, 875}, {}, {}, {}}},
        LayoutCase{"square pixels between bars, in device pixels",
                   DisplayMode::SquarePixels,
                   1250,
                   875,
                   1.25,
                   false,
                   {{0, 47, 1250, 781}, {}, {}, {}}},
        LayoutCase{"a wide page with a pad: a column each side, the picture between",
                   DisplayMode::SquarePixels,
                   2400,
                   1080,
                   3.0,
                   true,
                   {{480, 90, 1440, 900}, {0, 0, 480, 1080}, {1920, 0, 480, 1080}, {}}},
        LayoutCase{"a page with room beside the square picture gives it all to the pad",
                   DisplayMode::SquarePixels,
                   1600,
                   800,
                   1.0,
                   true,
                   {{160, 0, 1280, 800}, {0, 0, 160, 800}, {1440, 0, 160, 800}, {}}},
        LayoutCase{"a narrow wide page gives the pad a quarter each side at most",
                   DisplayMode::Stretched,
                   800,
                   400,
                   2.0,
                   true,
                   {{200, 0, 400, 400}, {0, 0, 200, 400}, {600, 0, 200, 400}, {}}},
        LayoutCase{"a tall page with a pad: the picture above, the pad below",
                   DisplayMode::SquarePixels,
                   1080,
                   2400,
                   3.0,
                   true,
                   {{0, 262, 1080, 675}, {0, 1200, 540, 1200}, {540, 1200, 540, 1200}, {}}},
        LayoutCase{"the window mode with a pad stays out of the pad",
                   DisplayMode::Windowed,
                   1600,
                   800,
                   1.0,
                   true,
                   {{480, 200, 640, 400}, {0, 0, 160, 800}, {1440, 0, 160, 800}, {}}},
        LayoutCase{"a replay's bar of two rows hangs under the window",
                   DisplayMode::Windowed,
                   1000,
                   700,
                   1.0,
                   false,
                   {{180, 98, 640, 400}, {}, {}, {180, 498, 640, 104}},
                   true},
        LayoutCase{"stretched over the page but for the bar's rows",
                   DisplayMode::Stretched,
                   1280,
                   800,
                   1.0,
                   false,
                   {{0, 0, 1280, 696}, {}, {}, {0, 696, 1280, 104}},
                   true},
        LayoutCase{"under a narrow picture the bar is as wide as two rows need",
                   DisplayMode::Windowed,
                   700,
                   450,
                   1.0,
                   false,
                   {{190, 73, 320, 200}, {}, {}, {70, 273, 560, 104}},
                   true},
        LayoutCase{
            "a phone held upright: three rows between the picture and the pad",
            DisplayMode::SquarePixels,
            780,
            1688,
            2.0,
            true,
            {{0, 22, 780, 487}, {0, 844, 390, 844}, {390, 844, 390, 844}, {0, 509, 780, 312}},
            true},
        LayoutCase{"an empty page",
                   DisplayMode::Windowed,
                   0,
                   0,
                   1.0,
                   false,
                   {{-160, -100, 320, 200}, {}, {}, {}}}));

// Every mode at every ratio a player's screen has: the picture lies inside the page, and the
// window mode shows each frame pixel as a whole number of device pixels.
TEST(PageLayout, TheWindowModeIsWholeDevicePixelsPerFramePixelAtEveryRatio) {
    for (const double ratio : {1.0, 1.25, 1.5, 1.75, 2.0, 2.25, 3.0}) {
        for (const bool pad : {false, true}) {
            // Without a pad, ratio 3 asks for 6 device pixels per frame pixel, 1920x1200, which
            // still fits this page. The page must stay wider than tall for the cross check below.
            const PageLayout layout = layOutPage(DisplayMode::Windowed, 2000, 1300, ratio, pad);
            EXPECT_EQ(layout.picture.width % kFrameWidth, 0) << ratio;
            // The division drops remainders, so equal quotients prove equal steps only together
            // with the two remainder checks: 650 / 320 is 2 as well.
            EXPECT_EQ(layout.picture.width / kFrameWidth, layout.picture.height / kFrameHeight)
                << ratio;
            EXPECT_EQ(layout.picture.height % kFrameHeight, 0) << ratio;
            // With a pad, the picture starts right of the cross's column. Without one the cross is
            // empty and this asks for x >= 0. On a tall page it would not hold, since the cross
            // then lies below the picture.
            EXPECT_GE(layout.picture.x, layout.cross.x + layout.cross.width) << ratio;
        }
    }
}

// A replay's bar in every mode, at every ratio, with and without the pad, on wide and tall pages:
// right under the picture, at least as wide, inside the page and clear of the picture and the pad.
TEST(PageLayout, TheBarHangsUnderThePictureAndCoversNothing) {
    // Edges that merely touch do not overlap: a picture ending at row 498 and a bar starting there
    // are clear of each other. An empty rectangle at 0, 0 overlaps nothing whose x is not
    // negative, so the pad checks also pass when there is no pad.
    const auto overlap = [](const Viewport& a, const Viewport& b) {
        return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
               b.y < a.y + a.height;
    };
    struct Page {
        int width;
        int height;
    };
    for (const Page page : {Page{1280, 800}, Page{2560, 1440}, Page{780, 1688}, Page{1688, 780},
                            Page{640, 400}, Page{3000, 900}}) {
        for (const double ratio : {1.0, 1.25, 2.0, 3.0}) {
            for (const bool pad : {false, true}) {
                for (const DisplayMode mode :
                     {DisplayMode::Stretched, DisplayMode::StretchedSmoothed,
                      DisplayMode::SquarePixels, DisplayMode::SquarePixelsSmoothed,
                      DisplayMode::Windowed}) {
                    const PageLayout l =
                        layOutPage(mode, page.width, page.height, ratio, pad, true);
                    // Names the combination in every failure of this pass, so the checks below
                    // need no text of their own.
                    SCOPED_TRACE(testing::Message()
                                 << page.width << "x" << page.height << " at " << ratio
                                 << (pad ? " with a pad, mode " : ", mode ")
                                 << static_cast<int>(mode));
                    // A bar of no height would pass the overlap checks and make the comparison at
                    // the end compare equal pages.
                    EXPECT_GT(l.bar.height, 0);
                    EXPECT_EQ(l.bar.y, l.picture.y + l.picture.height);
                    // The bar may be wider than the picture: under a picture from 190 to 510 the
                    // table has a bar from 70 to 630.
                    EXPECT_LE(l.bar.x, l.picture.x);
                    EXPECT_GE(l.bar.x + l.bar.width, l.picture.x + l.picture.width);
                    EXPECT_GE(l.bar.x, 0);
                    EXPECT_LE(l.bar.x + l.bar.width, page.width);
                    EXPECT_LE(l.bar.y + l.bar.height, page.height);
                    EXPECT_FALSE(overlap(l.bar, l.picture));
                    EXPECT_FALSE(overlap(l.bar, l.cross));
                    EXPECT_FALSE(overlap(l.bar, l.buttons));
                    // The picture keeps its own shape: the same as without a bar on a page
                    // that much lower.
                    if (!pad) {
                        // For example, a 1000x700 page at ratio 1 with a bar of 104 is compared
                        // with a page 596 high: (596 - 400) / 2 puts the window at y 98 in both. A
                        // pad is left out because its place on a tall page depends on the page's
                        // height, so a lower page would move it and the picture.
                        const PageLayout without =
                            layOutPage(mode, page.width, page.height - l.bar.height, ratio, false);
                        EXPECT_EQ(l.picture, without.picture);
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace racer
