#pragma once

#include "platform/shared/DisplayMode.h"

namespace racer {

// Where the page puts the picture and, on a device with touch, its pad, in the page's device
// pixels: so that every edge lies on a whole device pixel at any pixel ratio, and the unsmoothed
// modes show each frame pixel as a block of whole device pixels.
struct PageLayout {
    Viewport picture;
    Viewport cross;    // the pad's direction keys; empty without a pad
    Viewport buttons;  // the pad's space bar, Pause and display key; empty without a pad
    Viewport bar;      // a replay's bar (timeline, controls, where it stands); empty without one

    friend bool operator==(const PageLayout&, const PageLayout&) = default;
};

// The page of `deviceWidth` x `deviceHeight` device pixels at `pixelRatio` device pixels per CSS
// pixel. Without a pad the full-screen modes place the picture as the desktop's window does and
// the window mode is the desktop's 640x400 window, centred, at the whole number of device pixels
// per frame pixel nearest below its size. With a pad, the pad takes a column on each side of the
// picture in a wide page (the direction keys left, the other keys right) or a row below it in a
// tall one, and the picture lies in the rest: nothing covers it. With a bar (a replay being
// watched) the picture's room loses the bar's rows at its bottom, and the bar lies right under
// the picture, as wide as the picture or, under a narrow one, as wide as its controls need.
PageLayout layOutPage(DisplayMode mode, int deviceWidth, int deviceHeight, double pixelRatio,
                      bool pad, bool bar = false);

// A finger's target, in CSS pixels: no control of the page is smaller.
inline constexpr int kFingerCss = 44;

// The touch pad's keys, each a square of this share (in hundredths) of its box's shorter side,
// this share apart; the page's script sizes them so (the table hands both over).
inline constexpr int kPadKeyShare = 28;
inline constexpr int kPadGapShare = 4;

// The bar's rows in CSS pixels (a finger's 44-pixel target and a little room), and how wide a
// bar must be to hold its controls and words in two rows (the timeline, then the rest); a
// narrower one takes a third row for its words.
inline constexpr int kBarRowCss = 52;
inline constexpr int kBarTwoRowsCss = 560;

}  // namespace racer
