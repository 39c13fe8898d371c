#include "platform/shared/Screen.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "platform/shared/Font8x8.h"
#include "platform/shared/Rounding.h"

namespace racer {

namespace {

constexpr double kLastColumn = kFrameWidth - 1;
constexpr double kLastRow = kFrameHeight - 1;

struct Point {
    double x;
    double y;
};

constexpr bool onFrame(Point p) {
    return p.x >= 0 && p.x <= kLastColumn && p.y >= 0 && p.y <= kLastRow;
}

// A palette index is the colour number modulo 256.
constexpr std::uint8_t paletteIndex(int color) {
    return static_cast<std::uint8_t>(static_cast<unsigned>(color) & 0xFFu);
}

// Where the segment from `end` towards `other` crosses the column `x`, its row rounded to
// nearest, ties to even. `other` never lies beyond the same edge as `end`, so x differs.
Point crossingAtColumn(Point end, Point other, double x) {
    return {x, nearestEven(end.y + (other.y - end.y) * (x - end.x) / (other.x - end.x))};
}

Point crossingAtRow(Point end, Point other, double y) {
    return {nearestEven(end.x + (other.x - end.x) * (y - end.y) / (other.y - end.y)), y};
}

// Moves `end` onto the frame: to its crossing with the first edge it lies beyond, in the order
// right, left, top, bottom, whose crossing lies on the frame. False when no crossing does.
bool clipEnd(Point& end, Point other) {
    if (onFrame(end)) {
        return true;
    }
    const auto take = [&end](Point crossing) {
        if (!onFrame(crossing)) {
            return false;
        }
        end = crossing;
        return true;
    };
    return (end.x > kLastColumn && take(crossingAtColumn(end, other, kLastColumn))) ||
           (end.x < 0 && take(crossingAtColumn(end, other, 0))) ||
           (end.y < 0 && take(crossingAtRow(end, other, 0))) ||
           (end.y > kLastRow && take(crossingAtRow(end, other, kLastRow)));
}

// std::round on a float, without the library call: nearest whole number, halves away from zero.
// Exact for the running values of a clipped line, which stay far inside the int range:
// subtracting the truncated value loses no bits.
inline int roundHalfAwayFromZero(float value) {
    const auto whole = static_cast<int>(value);
    const float fraction = value - static_cast<float>(whole);
    if (fraction >= 0.5F) {
        return whole + 1;
    }
    if (fraction <= -0.5F) {
        return whole - 1;
    }
    return whole;
}

bool bothBeyondOneEdge(Point a, Point b) {
    return (a.x > kLastColumn && b.x > kLastColumn) || (a.x < 0 && b.x < 0) ||
           (a.y < 0 && b.y < 0) || (a.y > kLastRow && b.y > kLastRow);
}

}  // namespace

void Screen::setScreenMode() {
    changed_ = true;
    frame_.fill(0);
    textColor_ = 15;
    cursorRow_ = 1;
    cursorColumn_ = 1;
}

void Screen::clearScreen() {
    changed_ = true;
    frame_.fill(0);
    cursorRow_ = 1;
    cursorColumn_ = 1;
}

void Screen::drawSlantedLine(double x1, double y1, double x2, double y2, std::uint8_t index) {
    Point a{x1, y1};
    Point b{x2, y2};
    if (bothBeyondOneEdge(a, b) || !clipEnd(a, b) || !clipEnd(b, a)) {
        return;
    }

    // Both ends now lie on the frame, so they fit an int.
    const int ax = static_cast<int>(a.x);
    const int ay = static_cast<int>(a.y);
    const int bx = static_cast<int>(b.x);
    const int by = static_cast<int>(b.y);
    const int dx = std::abs(bx - ax);
    const int dy = std::abs(by - ay);
    // Clipping can turn a slanted line into a row, a column or a single pixel (a corner); the
    // running value would not move, and a single pixel would make its step 0/0.
    if (dy == 0) {
        frame_.setRow(ay, ax, bx, index);
        return;
    }
    if (dx == 0) {
        frame_.setColumn(ax, ay, by, index);
        return;
    }
    // The minor coordinate runs in single precision and each pixel rounds it half away from
    // zero; the accumulated error decides some pixels, so it is kept that way.
    if (dx > dy) {
        const int stepX = bx > ax ? 1 : -1;
        const float stepY = static_cast<float>(by - ay) / static_cast<float>(dx);
        float y = static_cast<float>(ay);
        for (int i = 0, x = ax; i <= dx; ++i, x += stepX) {
            frame_.setPixel(x, roundHalfAwayFromZero(y), index);
            y += stepY;
        }
    } else {
        const int stepY = by > ay ? 1 : -1;
        const float stepX = static_cast<float>(bx - ax) / static_cast<float>(dy);
        float x = static_cast<float>(ax);
        for (int i = 0, y = ay; i <= dy; ++i, y += stepY) {
            frame_.setPixel(roundHalfAwayFromZero(x), y, index);
            x += stepX;
        }
    }
}

void Screen::setTextColor(int color) {
    textColor_ = color;
}

void Screen::locateCursor(int row, int column) {
    cursorRow_ = row;
    cursorColumn_ = column;
}

void Screen::printText(std::string_view text) {
    changed_ = true;
    // Wide enough that no cursor position plus any text length overflows.
    long long column = cursorColumn_;
    const bool rowOnScreen = cursorRow_ >= 1 && cursorRow_ <= kTextRows;
    for (const char c : text) {
        if (column > kTextColumns) {
            break;
        }
        if (rowOnScreen && column >= 1) {
            drawCell(cursorRow_, static_cast<int>(column), static_cast<unsigned char>(c));
        }
        ++column;
    }
    cursorColumn_ = 1;
    if (cursorRow_ < INT_MAX) {
        ++cursorRow_;
    }
}

void Screen::drawCell(int row, int column, unsigned char glyph) {
    const std::uint8_t ink = paletteIndex(textColor_);
    const int left = (column - 1) * kCellSize;
    const int top = (row - 1) * kCellSize;
    // The cell's pixels outside the glyph become 0.
    forEachGlyphPixel(glyph, [&](int x, int y, bool lit) {
        frame_.setPixel(left + x, top + y, lit ? ink : std::uint8_t{0});
    });
}

}  // namespace racer
