#pragma once

#include <string>
#include <string_view>

namespace racer {

// The frame the game draws into: columns 0..319, rows 0..199.
inline constexpr int kFrameWidth = 320;
inline constexpr int kFrameHeight = 200;

// Everything the game asks of the machine it runs on. The game holds a Platform& and nothing
// else of the platform: the desktop program backs it with a frame shared with a window, the
// tests with a scripted keyboard and a clock they set.
//
// No operation reports an error: every argument is legal, and coordinates or text outside the
// frame are clipped.
class Platform {
  public:
    virtual ~Platform() = default;

    // Screen and text -------------------------------------------------------------------------

    // A 320x200 frame of palette indices, all 0, with the standard VGA palette; text colour 15.
    virtual void setScreenMode() = 0;
    // The window covers the monitor, the frame stretched to fill it, unsmoothed.
    virtual void enterFullScreen() = 0;
    // Every pixel becomes 0; the text cursor goes to row 1, column 1.
    virtual void clearScreen() = 0;
    // A solid line including both ends, clipped to the frame (see Screen::drawLine).
    virtual void drawLine(float x1, float y1, float x2, float y2, int color) = 0;
    // Text foreground colour from now on; the background stays 0.
    virtual void setTextColor(int color) = 0;
    // 1-based text cell: rows 1..25, columns 1..40.
    virtual void locateCursor(int row, int column) = 0;
    // Paints one 8x8 cell per byte from the cursor on, then moves the cursor to column 1 of the
    // next row. Cells past column 40 or row 25 are not drawn.
    virtual void printText(std::string_view text) = 0;

    // Keyboard and waiting --------------------------------------------------------------------

    // Yields the processor once, then returns the oldest queued key, removed, or "" when none
    // waits. A key is one character, or NUL followed by a PC scan code.
    virtual std::string pollKey() = 0;
    // Waits on the process clock, in sleeps of at most 9 ms; returns early when a key goes down
    // (the key stays queued) or a stop is pending.
    virtual void waitSeconds(double seconds) = 0;

    // Clock and chance ------------------------------------------------------------------------

    // Seconds since local midnight in steps of 1/18.2 s.
    virtual float readClock() = 0;
    // Folds the upper half of the seed's bit pattern into the generator's state.
    virtual void reseed(double seed) = 0;
    // Advances the generator one step; 0 to 1 - 2^-24 in steps of 2^-24.
    virtual float nextRandom() = 0;
};

}  // namespace racer
