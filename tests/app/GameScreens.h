#pragma once

// What the game should show, computed with the game's own code on the scripted platform, and
// the comparison of window captures against it.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shared/Frame.h"
#include "tests/app/XSession.h"
#include "tests/support/ExpectedScreens.h"

namespace racer::e2e {

// The game's own reference pictures, under the names these tests use.
using testing::carAlone;
using testing::countdownDigit;
using testing::isWallPixel;
using testing::paletteRgb;
using testing::scriptedScreen;
using testing::ScriptedScreen;

bool isPaletteColour(std::uint32_t rgb);
// The colours the wall sweep can paint: indices 0..46.
bool isWallColour(std::uint32_t rgb);

// A frame shown in the window, as colours.
using FrameRgb = std::vector<std::uint32_t>;

// Brings a capture back to frame pixels for a picture at `viewport` with an integer scale: each
// frame pixel must be a block of one colour and the window outside the viewport black. Returns
// "" and fills `out`, or says what is wrong.
std::string unscale(const Image& image, const Rect& viewport, FrameRgb& out);

// "" when every pixel of `region` shows the colour of `expected`'s index.
std::string compareRegion(const FrameRgb& actual, const FramePixels& expected, const Rect& region);

// A race screen of `level`: each wall column in one colour of indices 0..46, at least 90% of
// them not black (so the sweep is complete); every other pixel as in `expected`, except inside
// `skip`, which the caller checks otherwise.
std::string checkRaceScreen(const FrameRgb& actual, int level, const FramePixels& expected,
                            std::span<const Rect> skip = {});

// Pixels whose colour is no palette colour (blends from smoothing), inside `region`.
int countBlends(const Image& image, const Rect& region);

}  // namespace racer::e2e
