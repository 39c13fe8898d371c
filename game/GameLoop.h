#pragma once

#include "game/core/GamePhase.h"

namespace racer {

// Runs one phase and returns the phase that follows it.
GamePhase runPhase(GamePhase phase, GameState& state, Platform& platform);

// Runs StartUp and then, forever, the phase that the previous one named. The game has no exit
// of its own: the platform ends the program.
[[noreturn]] void runGame(GameState& state, Platform& platform);

}  // namespace racer
