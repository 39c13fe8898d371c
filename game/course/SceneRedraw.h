#pragma once

#include "game/core/GamePhase.h"

namespace racer {

// Clears the frame and draws the player's car, then the rival's car when both are on one level.
// Next: WallSweep.
GamePhase sceneRedraw(GameState& state, Platform& platform);

// Draws the 320 wall columns from right to left, each in a colour drawn just before it.
// Next: Countdown.
GamePhase wallSweep(GameState& state, Platform& platform);

// Shows "3", "2", "1" on the first race screen only. Next: BoostUpdate.
GamePhase countdown(GameState& state, Platform& platform);

}  // namespace racer
