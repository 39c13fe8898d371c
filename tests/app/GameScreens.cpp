/*
 * Turns a window capture into a frame of one colour per game pixel and judges it against expected
 * palette indices. A capture first goes through the unscaling step, and the region and race checks
 * then read its output with the same row-major index. Blend counting reads the raw capture
 * instead, because a smoothed block has no single colour to reduce to. The checks answer with an
 * empty string for a match and a description of the mismatch otherwise, so a caller can repeat
 * them on fresh captures until one comes back empty.
 */
#include "tests/app/GameScreens.h"

#include <algorithm>
#include <cstdio>

namespace racer::e2e {

namespace {

std::string at(int x, int y) {
    std::string text = "(";
    text += std::to_string(x);
    text += ", ";
    text += std::to_string(y);
    text += ')';
    return text;
}

std::string hex(std::uint32_t rgb) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "#%06x", rgb);
    return text.data();
}

// The right and bottom edges are exclusive: with x 160 and width 960, column 1119 is inside and
// 1120 is not.
bool inside(const Rect& r, int x, int y) {
    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

// Rows follow each other without padding, so (2, 1) is kFrameWidth + 2. Nothing is range-checked
// here; callers must pass coordinates within the frame.
std::size_t index(int x, int y) {
    return static_cast<std::size_t>(y) * kFrameWidth + static_cast<std::size_t>(x);
}

}  // namespace

bool isPaletteColour(std::uint32_t rgb) {
    const auto& table = paletteRgb();
    return std::find(table.begin(), table.end(), rgb) != table.end();
}

bool isWallColour(std::uint32_t rgb) {
    const auto& table = paletteRgb();
    // The end iterator stops after index 46. The match is by colour, so a colour that also occurs
    // at a higher index still passes.
    return std::find(table.begin(), table.begin() + 47, rgb) != table.begin() + 47;
}

std::string unscale(const Image& image, const Rect& viewport, FrameRgb& out) {
    if (viewport.x + viewport.width > image.width || viewport.y + viewport.height > image.height) {
        return "the window is " + std::to_string(image.width) + "x" + std::to_string(image.height) +
               ", too small for the picture " + describe(viewport);
    }
    // The two scales are worked out separately, so blocks need not be square: 1280x600 gives
    // blocks 4 wide and 3 high.
    if (viewport.width % kFrameWidth != 0 || viewport.height % kFrameHeight != 0) {
        return "not an integer scale: " + describe(viewport);
    }
    const int sx = viewport.width / kFrameWidth;
    const int sy = viewport.height / kFrameHeight;
    // Whatever the caller held is dropped. After a complaint the frame is only partly filled, so
    // use it only when the result is empty.
    out.assign(kFramePixels, 0);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t p = image.at(x, y);
            if (!inside(viewport, x, y)) {
                if (p != 0) {
                    return "window pixel " + at(x, y) + " outside the picture is " + hex(p) +
                           ", not black";
                }
                continue;
            }
            const int fx = (x - viewport.x) / sx;
            const int fy = (y - viewport.y) / sy;
            // The scan runs row by row from the left, so it meets a block's top left pixel before
            // the rest of the block. That pixel sets the colour, and the others must equal it.
            // With 4x3 blocks from (0, 0), window pixel (5, 4) belongs to frame pixel (1, 1) and
            // is compared with the colour stored from (4, 3).
            if (x == viewport.x + fx * sx && y == viewport.y + fy * sy) {
                out[index(fx, fy)] = p;
            } else if (out[index(fx, fy)] != p) {
                return "frame pixel " + at(fx, fy) + " is not one colour: window pixel " +
                       at(x, y) + " is " + hex(p) + ", its block starts with " +
                       hex(out[index(fx, fy)]);
            }
        }
    }
    return "";
}

std::string compareRegion(const FrameRgb& actual, const FramePixels& expected, const Rect& region) {
    int wrong = 0;
    std::string first;
    // The region is cut to the frame, so a box reaching over an edge is compared only where it is
    // visible: x -13 with width 18 leaves columns 0 to 4. A region wholly outside compares nothing
    // and counts as a match.
    for (int y = std::max(region.y, 0); y < std::min(region.y + region.height, kFrameHeight); ++y) {
        for (int x = std::max(region.x, 0); x < std::min(region.x + region.width, kFrameWidth);
             ++x) {
            const std::uint32_t want = paletteRgb()[expected[index(x, y)]];
            if (actual[index(x, y)] != want) {
                if (wrong++ == 0) {
                    first = at(x, y) + " shows " + hex(actual[index(x, y)]) + ", want index " +
                            std::to_string(expected[index(x, y)]) + " " + hex(want);
                }
            }
        }
    }
    return wrong == 0 ? "" : std::to_string(wrong) + " pixels differ, first " + first;
}

std::string checkRaceScreen(const FrameRgb& actual, int level, const FramePixels& expected,
                            std::span<const Rect> skip) {
    const auto skipped = [&](int x, int y) {
        return std::any_of(skip.begin(), skip.end(),
                           [&](const Rect& r) { return inside(r, x, y); });
    };
    int blackColumns = 0;
    for (int x = 0; x < kFrameWidth; ++x) {
        // Starts empty for each column and takes the colour of its first wall pixel that is not
        // skipped.
        std::optional<std::uint32_t> columnColour;
        for (int y = 0; y < kFrameHeight; ++y) {
            if (skipped(x, y)) {
                continue;
            }
            const std::uint32_t p = actual[index(x, y)];
            if (!isWallPixel(level, x, y)) {
                const std::uint32_t want = paletteRgb()[expected[index(x, y)]];
                if (p != want) {
                    return "off the walls of level " + std::to_string(level) + ", " + at(x, y) +
                           " shows " + hex(p) + ", want " + hex(want);
                }
                continue;
            }
            if (!columnColour) {
                columnColour = p;
                // One test per column is enough, since every later wall pixel must equal this one.
                if (!isWallColour(p)) {
                    return "wall pixel " + at(x, y) + " shows " + hex(p) +
                           ", not a colour of indices 0..46";
                }
            } else if (*columnColour != p) {
                return "wall column " + std::to_string(x) +
                       " has two colours: " + hex(*columnColour) + " and " + hex(p) + " at " +
                       at(x, y);
            }
        }
        // An empty optional does not equal 0, so a column without a checked wall pixel is not
        // counted as black.
        if (columnColour == 0u) {
            ++blackColumns;
        }
    }
    // The share is taken of all frame columns, not just those with walls. At 320 columns, 32 black
    // ones pass and 33 fail.
    if (blackColumns * 10 > kFrameWidth) {
        return std::to_string(blackColumns) + " wall columns are black: the walls are not drawn";
    }
    return "";
}

// The region is not cut to the image, so it must lie within it.
int countBlends(const Image& image, const Rect& region) {
    int blends = 0;
    for (int y = region.y; y < region.y + region.height; ++y) {
        for (int x = region.x; x < region.x + region.width; ++x) {
            if (!isPaletteColour(image.at(x, y))) {
                ++blends;
            }
        }
    }
    return blends;
}

}  // namespace racer::e2e
