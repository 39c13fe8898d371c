#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shared/Frame.h"

namespace racer::testing {

// Helpers that build expected frames by hand, independently of the game's drawing code, and
// describe how a drawn frame differs from one.

struct Pixel {
    int x;
    int y;
    bool operator==(const Pixel&) const = default;
};

// A frame of palette index 0, as clearScreen leaves it.
FramePixels blankFrame();

// The pixel at (x, y), which must lie on the frame.
std::uint8_t& pixelAt(FramePixels& frame, int x, int y);

// The pixels of a horizontal or vertical run, both ends included, from `from` to `to`.
// Slanted runs are not handled: their pixels depend on the line's stepping, and a test writes
// them out one by one.
std::vector<Pixel> straightRun(Pixel from, Pixel to);

// Paints `offsets` moved by `corner` in `color`; pixels outside the frame are left out.
void paintPixels(FramePixels& frame, Pixel corner, std::span<const Pixel> offsets,
                 std::uint8_t color);

// Paints text as the 8x8 text cells show it: from 1-based `row` and `column`, each character's
// whole cell, glyph pixels in `color` and the rest 0.
void paintText(FramePixels& frame, int row, int column, std::string_view text, std::uint8_t color);

// The four car models as the game's documentation draws them at the origin, stroke by stroke
// in drawing order, slanted strokes written out pixel by pixel. Elsewhere the line's
// single-precision stepping can move a pixel of a slanted stroke: on the selection page at
// (10, 80) the sixth pixel of model 2's sloping roof lies one row higher, at offset (5, 1).
enum class CarPart { Body, Cabin, Glass };
struct ExpectedStroke {
    CarPart part;
    std::vector<Pixel> offsets;
};
// Models 1..4; any other number has no strokes.
std::vector<ExpectedStroke> documentedCar(int model);
// Paints documentedCar(model) at `corner`, later strokes over earlier ones, clipped.
void paintCar(FramePixels& frame, Pixel corner, int model, std::uint8_t body, std::uint8_t cabin,
              std::uint8_t glass);

// "" when both frames are equal; otherwise how many pixels differ and the first `maxListed`
// of them as "(x, y) got A want B". Meant for EXPECT_EQ(frameDifference(...), "").
std::string frameDifference(const FramePixels& actual, const FramePixels& expected,
                            std::size_t maxListed = 12);

}  // namespace racer::testing
