#pragma once

#include <string_view>

#include "platform/shared/Frame.h"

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
    void drawLine(float x1, float y1, float x2, float y2, int color);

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
    void drawCell(int row, int column, unsigned char glyph);

    Frame frame_;
    int textColor_ = 15;
    int cursorRow_ = 1;
    int cursorColumn_ = 1;
    bool changed_ = true;
};

}  // namespace racer
