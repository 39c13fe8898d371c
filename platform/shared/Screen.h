#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "platform/shared/Frame.h"
#include "platform/shared/Rounding.h"

namespace racer {

inline constexpr int kTextColumns = 40;
inline constexpr int kTextRows = 25;
inline constexpr int kCellSize = 8;

// The drawing and text operations of the game, over one Frame.
class Screen {
  public:
    // Frame all 0, text colour 15, cursor at row 1, column 1.
    void setScreenMode();
    // Frame all 0, cursor home.
    void clearScreen();

    // Coordinates are rounded to nearest, ties to even. Clipping to columns 0..319, rows 0..199:
    // a segment with both ends beyond one edge draws nothing; an end outside moves to its
    // crossing with the first edge it lies beyond (right, left, top, bottom) whose crossing,
    // computed in double precision from that end towards the other and rounded like the
    // coordinates, lies on the frame; if none does, nothing is drawn. The second end is then
    // clipped against the segment as it stands. With dx = |x2-x1| and dy = |y2-y1|: if dx > dy,
    // dx+1 pixels step x by 1 towards x2 while y starts at y1 and grows by the single-precision
    // step (y2-y1)/dx, each pixel at y rounded half away from zero; otherwise the same with x
    // and y swapped. Both ends are drawn; equal ends plot one pixel. Non-finite coordinates
    // draw nothing. The colour is taken modulo 256 (see docs/faithfulness.md).
    //
    // Inline up to the rows and columns: the walls are drawn as columns, two lines for each of
    // the 320 columns every pass, and reach the frame without a further call.
    void drawLine(float x1, float y1, float x2, float y2, int color) {
        if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) {
            return;
        }
        // Marked even if clipping leaves nothing: the window then only gets the same frame again.
        changed_ = true;
        // Coordinates round to nearest with ties to even, as the game's integer conversion does.
        // Rounding the widened value gives the same whole number as rounding the single.
        const double ax = nearestEven(static_cast<double>(x1));
        const double ay = nearestEven(static_cast<double>(y1));
        const double bx = nearestEven(static_cast<double>(x2));
        const double by = nearestEven(static_cast<double>(y2));
        // The colour modulo 256.
        const auto index = static_cast<std::uint8_t>(static_cast<unsigned>(color) & 0xFFu);
        // A column or a row: clipping can only shorten it, every crossing lies on the line
        // itself, so the frame clamps it directly. Clamping to one step beyond the frame keeps
        // the values in int range without changing what is drawn.
        const auto clamp = [](double v, int last) {
            return static_cast<int>(std::clamp(v, -1.0, static_cast<double>(last) + 1.0));
        };
        if (ax == bx) {
            frame_.setColumn(clamp(ax, kFrameWidth - 1), clamp(ay, kFrameHeight - 1),
                             clamp(by, kFrameHeight - 1), index);
        } else if (ay == by) {
            frame_.setRow(clamp(ay, kFrameHeight - 1), clamp(ax, kFrameWidth - 1),
                          clamp(bx, kFrameWidth - 1), index);
        } else {
            drawSlantedLine(ax, ay, bx, by, index);
        }
    }

    void setTextColor(int color);
    void locateCursor(int row, int column);
    void printText(std::string_view text);

    // True when anything was drawn since the last call: the platform publishes the frame to the
    // window only then.
    bool takeChanges() {
        const bool changed = changed_;
        changed_ = false;
        return changed;
    }

    [[nodiscard]] Frame& frame() { return frame_; }
    [[nodiscard]] const Frame& frame() const { return frame_; }
    [[nodiscard]] int textColor() const { return textColor_; }
    [[nodiscard]] int cursorRow() const { return cursorRow_; }
    [[nodiscard]] int cursorColumn() const { return cursorColumn_; }

  private:
    // drawLine's other lines, from their rounded ends: clipped, then stepped.
    void drawSlantedLine(double x1, double y1, double x2, double y2, std::uint8_t index);
    void drawCell(int row, int column, unsigned char glyph);

    Frame frame_;
    int textColor_ = 15;
    int cursorRow_ = 1;
    int cursorColumn_ = 1;
    bool changed_ = true;
};

}  // namespace racer
