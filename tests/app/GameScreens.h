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

#include "game/core/GameState.h"
#include "platform/shared/Frame.h"
#include "tests/app/XSession.h"

namespace racer::e2e {

// The window's colour (0xRRGGBB) of each palette index.
const std::array<std::uint32_t, 256>& paletteRgb();
bool isPaletteColour(std::uint32_t rgb);
// The colours the wall sweep can paint: indices 0..46.
bool isWallColour(std::uint32_t rgb);

// The frame and the state once the game has taken `keys`, one per poll, and then made
// `emptyPolls` polls that found no key.
struct ScriptedScreen {
    FramePixels frame{};
    GameState state;
};
ScriptedScreen scriptedScreen(const std::vector<std::string>& keys, std::uint64_t emptyPolls = 0);

// A car drawn alone at (x, y) in its model's colours.
FramePixels carAlone(int model, int x, int y);
// The countdown digit alone in its text cell.
FramePixels countdownDigit(char digit);

// A frame shown in the window, as colours.
using FrameRgb = std::vector<std::uint32_t>;

// Brings a capture back to frame pixels for a picture at `viewport` with an integer scale: each
// frame pixel must be a block of one colour and the window outside the viewport black. Returns
// "" and fills `out`, or says what is wrong.
std::string unscale(const Image& image, const Rect& viewport, FrameRgb& out);

// "" when every pixel of `region` shows the colour of `expected`'s index.
std::string compareRegion(const FrameRgb& actual, const FramePixels& expected, const Rect& region);

// The wall sweep paints rows 1..top and bottom..199 of each column of the level.
bool isWallPixel(int level, int x, int y);

// A race screen of `level`: each wall column in one colour of indices 0..46, at least 90% of
// them not black (so the sweep is complete); every other pixel as in `expected`, except inside
// `skip`, which the caller checks otherwise.
std::string checkRaceScreen(const FrameRgb& actual, int level, const FramePixels& expected,
                            std::span<const Rect> skip = {});

// Pixels whose colour is no palette colour (blends from smoothing), inside `region`.
int countBlends(const Image& image, const Rect& region);

}  // namespace racer::e2e
