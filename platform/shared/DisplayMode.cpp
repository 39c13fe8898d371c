/*
 * Steps through the display modes and computes the picture rectangle: the square-pixel modes fit
 * the frame to the tighter window side, rounding down, and the other modes take the whole window.
 */
#include "platform/shared/DisplayMode.h"

#include <algorithm>
#include <cstdint>

#include "platform/shared/Frame.h"

namespace racer {

DisplayMode nextDisplayMode(DisplayMode mode) {
    switch (mode) {
        case DisplayMode::Stretched:
            return DisplayMode::StretchedSmoothed;
        case DisplayMode::StretchedSmoothed:
            return DisplayMode::SquarePixels;
        case DisplayMode::SquarePixels:
            return DisplayMode::SquarePixelsSmoothed;
        case DisplayMode::SquarePixelsSmoothed:
            return DisplayMode::Windowed;
        case DisplayMode::Windowed:
            // Leaves the switch to wrap round to Stretched.
            break;
    }
    return DisplayMode::Stretched;
}

bool isFullScreen(DisplayMode mode) {
    return mode != DisplayMode::Windowed;
}

bool isSmoothed(DisplayMode mode) {
    return mode == DisplayMode::StretchedSmoothed || mode == DisplayMode::SquarePixelsSmoothed;
}

Viewport pictureViewport(DisplayMode mode, int windowWidth, int windowHeight) {
    const int w = std::max(windowWidth, 0);
    const int h = std::max(windowHeight, 0);
    if (mode != DisplayMode::SquarePixels && mode != DisplayMode::SquarePixelsSmoothed) {
        return {0, 0, w, h};
    }
    // 64-bit products: a window is never that large, but the arithmetic stays exact anyway.
    const std::int64_t wide = std::int64_t{w} * kFrameHeight;
    const std::int64_t tall = std::int64_t{h} * kFrameWidth;
    // Cross products compare the aspect ratios without division. In a 1920x1080 window 384000
    // exceeds 345600, so the height decides: width 1728, x 96.
    if (wide > tall) {
        const int width = static_cast<int>(tall / kFrameHeight);
        return {(w - width) / 2, 0, width, h};
    }
    // A window of exactly 320:200 also comes here and is filled without bars.
    const int height = static_cast<int>(wide / kFrameWidth);
    return {0, (h - height) / 2, w, height};
}

}  // namespace racer
