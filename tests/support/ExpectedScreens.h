#pragma once

// What the game should show, computed with the game's own code on the scripted platform: the
// reference that the window's and the page's tests compare their pictures with.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/core/GameState.h"
#include "platform/shared/Frame.h"

namespace racer::testing {

// The shown colour (0xRRGGBB) of each palette index.
const std::array<std::uint32_t, 256>& paletteRgb();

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

// The wall sweep paints rows 1..top and bottom..199 of each column of the level.
bool isWallPixel(int level, int x, int y);

}  // namespace racer::testing
