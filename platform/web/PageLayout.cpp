#include "platform/web/PageLayout.h"

#include <algorithm>
#include <cmath>

#include "platform/shared/Platform.h"

namespace racer {

namespace {

// The pad's least size in CSS pixels: a column beside the picture holds a cross of three
// thumb-sized keys, each at least a finger's target; a row below it holds the cross and the other
// keys side by side. Where the square picture leaves more room, the pad takes it all, up to a
// quarter of the page's width each side or half its height.
constexpr double kPadColumnCss = 160;
constexpr double kPadRowCss = 240;
// A column's keys, and a row's (which is as wide as half the page: a finger's keys on any page
// 320 CSS pixels wide or more, the narrowest phones).
static_assert(kPadColumnCss * kPadKeyShare / 100 >= kFingerCss);
static_assert(kPadRowCss * kPadKeyShare / 100 >= kFingerCss);
static_assert(320.0 / 2 * kPadKeyShare / 100 >= kFingerCss);
static_assert(kBarRowCss >= kFingerCss);

int devicePixels(double css, double pixelRatio) {
    return static_cast<int>(std::lround(css * pixelRatio));
}

// The picture inside `area`, in the area's own place.
Viewport placeIn(DisplayMode mode, const Viewport& area, double pixelRatio) {
    Viewport place;
    if (mode == DisplayMode::Windowed) {
        // Two CSS pixels per frame pixel, the desktop's window, in whole device pixels, as large
        // as fits.
        int scale = std::max(1, static_cast<int>(std::floor(2 * pixelRatio + 1e-9)));
        while (scale > 1 &&
               (kFrameWidth * scale > area.width || kFrameHeight * scale > area.height)) {
            --scale;
        }
        place.width = kFrameWidth * scale;
        place.height = kFrameHeight * scale;
        place.x = (area.width - place.width) / 2;
        place.y = (area.height - place.height) / 2;
    } else {
        place = pictureViewport(mode, area.width, area.height);
    }
    place.x += area.x;
    place.y += area.y;
    return place;
}

}  // namespace

PageLayout layOutPage(DisplayMode mode, int deviceWidth, int deviceHeight, double pixelRatio,
                      bool pad, bool bar) {
    const int width = std::max(deviceWidth, 0);
    const int height = std::max(deviceHeight, 0);
    const double ratio = pixelRatio > 0 ? pixelRatio : 1;
    PageLayout layout;
    Viewport area{0, 0, width, height};
    if (pad) {
        if (width >= height) {
            const int free = (width - height * kFrameWidth / kFrameHeight) / 2;
            const int column =
                std::min(std::max(devicePixels(kPadColumnCss, ratio), free), width / 4);
            layout.cross = {0, 0, column, height};
            layout.buttons = {width - column, 0, column, height};
            area = {column, 0, width - 2 * column, height};
        } else {
            const int free = height - width * kFrameHeight / kFrameWidth;
            const int row = std::min(std::max(devicePixels(kPadRowCss, ratio), free), height / 2);
            layout.cross = {0, height - row, width / 2, row};
            layout.buttons = {width / 2, height - row, width - width / 2, row};
            area = {0, 0, width, height - row};
        }
    }
    if (!bar) {
        layout.picture = placeIn(mode, area, ratio);
        return layout;
    }
    // The rows come off the picture's room, at most half of it; the picture stands in the rest
    // as it would on a page that size, and the bar hangs under it, so that the two stay together.
    const int twoRows = devicePixels(kBarTwoRowsCss, ratio);
    const int rows = area.width >= twoRows ? 2 : 3;
    const int barHeight = std::min(devicePixels(rows * kBarRowCss, ratio), area.height / 2);
    layout.picture = placeIn(mode, {area.x, area.y, area.width, area.height - barHeight}, ratio);
    const int barWidth = std::max(layout.picture.width, std::min(area.width, twoRows));
    layout.bar = {area.x + (area.width - barWidth) / 2, layout.picture.y + layout.picture.height,
                  barWidth, barHeight};
    return layout;
}

}  // namespace racer
