#pragma once

#include <cstdint>

namespace racer {

// How the 320x200 frame is shown. Alt+Enter steps through the modes in this order and wraps.
enum class DisplayMode : std::uint8_t {
    Stretched,             // full screen, the frame fills the monitor, unsmoothed
    StretchedSmoothed,     // the same, filtered
    SquarePixels,          // full screen, aspect ratio kept, centred between black bars
    SquarePixelsSmoothed,  // the same, filtered
    Windowed,              // a 640x400 window, the frame fills it, unsmoothed
};

inline constexpr int kWindowedWidth = 640;
inline constexpr int kWindowedHeight = 400;

[[nodiscard]] DisplayMode nextDisplayMode(DisplayMode mode);
[[nodiscard]] bool isFullScreen(DisplayMode mode);
[[nodiscard]] bool isSmoothed(DisplayMode mode);

// A rectangle of the window in pixels, x to the right and y downwards from the top-left corner.
struct Viewport {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const Viewport&, const Viewport&) = default;
};

// Where the frame goes in a window of the given size. The stretched and windowed modes fill the
// window. The square-pixel modes keep 320:200, as large as fits, centred; the rest of the window
// is left for black bars (odd remainders put the extra pixel right or below). An empty window
// gives an empty rectangle.
[[nodiscard]] Viewport pictureViewport(DisplayMode mode, int windowWidth, int windowHeight);

}  // namespace racer
