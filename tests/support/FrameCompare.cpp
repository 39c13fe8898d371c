/*
 * Draws expected frames pixel by pixel and reports where a drawn frame departs from them. Shapes
 * are lists of offsets: straightRun makes the straight ones, documentedCar gathers them into
 * strokes, and paintCar picks each stroke's colour and passes it to paintPixels. The painters
 * overwrite what is there, so the order of calls decides which colour stays.
 */
#include "tests/support/FrameCompare.h"

#include <algorithm>
#include <sstream>

#include "platform/shared/Font8x8.h"

namespace racer::testing {

namespace {

// Rows lie one after another, so (3, 2) is at 2 * kFrameWidth + 3. Nothing is checked here: an x
// just past the right edge would name a pixel of the next row, which is why the painters ask
// onFrame first.
std::size_t indexOf(int x, int y) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(kFrameWidth) +
           static_cast<std::size_t>(x);
}

bool onFrame(int x, int y) {
    return x >= 0 && x < kFrameWidth && y >= 0 && y < kFrameHeight;
}

}  // namespace

FramePixels blankFrame() {
    FramePixels frame{};
    frame.fill(0);
    return frame;
}

std::uint8_t& pixelAt(FramePixels& frame, int x, int y) {
    return frame.at(indexOf(x, y));
}

// Steps each coordinate by -1, 0 or 1 until the point meets `to`: (0, 10) to (12, 10) gives 13
// pixels, and equal ends give one. The ends must share a row or column; (0, 0) to (2, 1) would
// step past its end and never stop.
std::vector<Pixel> straightRun(Pixel from, Pixel to) {
    std::vector<Pixel> pixels;
    const int stepX = (to.x > from.x) - (to.x < from.x);
    const int stepY = (to.y > from.y) - (to.y < from.y);
    Pixel at = from;
    pixels.push_back(at);
    while (!(at == to)) {
        at.x += stepX;
        at.y += stepY;
        pixels.push_back(at);
    }
    return pixels;
}

void paintPixels(FramePixels& frame, Pixel corner, std::span<const Pixel> offsets,
                 std::uint8_t color) {
    for (const Pixel& offset : offsets) {
        const int x = corner.x + offset.x;
        const int y = corner.y + offset.y;
        if (onFrame(x, y)) {
            frame[indexOf(x, y)] = color;
        }
    }
}

void paintText(FramePixels& frame, int row, int column, std::string_view text, std::uint8_t color) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Row and column count from 1, so column 3 starts at x 16.
        const int left = (column - 1 + static_cast<int>(i)) * 8;
        const int top = (row - 1) * 8;
        forEachGlyphPixel(static_cast<unsigned char>(text[i]), [&](int x, int y, bool lit) {
            if (onFrame(left + x, top + y)) {
                frame[indexOf(left + x, top + y)] = lit ? color : std::uint8_t{0};
            }
        });
    }
}

std::vector<ExpectedStroke> documentedCar(int model) {
    using enum CarPart;
    const auto run = [](int x1, int y1, int x2, int y2) {
        return straightRun(Pixel{x1, y1}, Pixel{x2, y2});
    };
    // Body rows from the bottom up: four long over two short, or two long over four short.
    const int longRows = model == 3 ? 2 : 4;
    std::vector<ExpectedStroke> strokes;
    if (model < 1 || model > 4) {
        return strokes;
    }
    // For model 3 rows 10 and 9 end at x 15 and rows 8 to 5 at x 12; for the others rows 10 to 7
    // are the long ones.
    for (int row = 10; row >= 5; --row) {
        strokes.push_back({Body, run(0, row, 10 - row < longRows ? 15 : 12, row)});
    }
    const std::vector<Pixel> lowWindscreen{{10, 3}, {11, 4}, {12, 5}};
    const std::vector<Pixel> slopingRoof{{0, 3}, {1, 3}, {2, 2}, {3, 2}, {4, 2}, {5, 2},
                                         {6, 1}, {7, 1}, {8, 1}, {9, 0}, {10, 0}};
    switch (model) {
        case 1:
            strokes.push_back({Cabin, run(0, 0, 10, 0)});
            strokes.push_back({Cabin, run(0, 0, 0, 5)});
            // The glass begins on the roof's last pixel, (10, 0), and ends on the body's (12, 5);
            // coming last, it takes both.
            strokes.push_back({Glass, {{10, 0}, {10, 1}, {11, 2}, {11, 3}, {12, 4}, {12, 5}}});
            break;
        case 2:
            strokes.push_back({Cabin, slopingRoof});
            strokes.push_back({Cabin, run(0, 3, 0, 5)});
            strokes.push_back({Cabin, run(5, 3, 5, 5)});
            strokes.push_back({Glass, lowWindscreen});
            break;
        case 3:
            strokes.push_back({Cabin, run(0, 0, 10, 0)});
            strokes.push_back({Cabin, run(0, 3, 0, 5)});
            strokes.push_back({Cabin, run(5, 3, 5, 5)});
            strokes.push_back({Glass, lowWindscreen});
            break;
        default:
            strokes.push_back({Cabin, run(0, 0, 10, 0)});
            strokes.push_back({Cabin, run(0, 3, 0, 5)});
            strokes.push_back({Cabin, run(5, 0, 5, 5)});
            strokes.push_back({Glass, lowWindscreen});
            break;
    }
    return strokes;
}

void paintCar(FramePixels& frame, Pixel corner, int model, std::uint8_t body, std::uint8_t cabin,
              std::uint8_t glass) {
    for (const ExpectedStroke& stroke : documentedCar(model)) {
        const std::uint8_t color = stroke.part == CarPart::Body    ? body
                                   : stroke.part == CarPart::Cabin ? cabin
                                                                   : glass;
        paintPixels(frame, corner, stroke.offsets, color);
    }
}

std::string frameDifference(const FramePixels& actual, const FramePixels& expected,
                            std::size_t maxListed) {
    std::size_t differing = 0;
    std::ostringstream listed;
    for (int y = 0; y < kFrameHeight; ++y) {
        for (int x = 0; x < kFrameWidth; ++x) {
            const std::size_t i = indexOf(x, y);
            if (actual[i] == expected[i]) {
                continue;
            }
            if (differing < maxListed) {
                // int{} makes the palette index print as a number; a std::uint8_t would stream as
                // a character.
                listed << "\n  (" << x << ", " << y << ") got " << int{actual[i]} << " want "
                       << int{expected[i]};
            }
            // Counting goes on once the list is full, so 20 differences with `maxListed` 12 give
            // the total 20, twelve entries and a closing "...".
            ++differing;
        }
    }
    if (differing == 0) {
        return {};
    }
    std::ostringstream out;
    out << differing << " pixel(s) differ:" << listed.str();
    if (differing > maxListed) {
        out << "\n  ...";
    }
    return out.str();
}

}  // namespace racer::testing
