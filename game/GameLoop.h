#pragma once

#include <functional>

#include "game/core/GamePhase.h"

namespace racer {

// Told after every phase: the phase that ran, the phase that follows it, and the state the phase
// left. A recorder writes its checkpoints from here, a replay checks them.
using PhaseObserver = std::function<void(GamePhase ran, GamePhase next, const GameState& state)>;

// Runs one phase and returns the phase that follows it.
GamePhase runPhase(GamePhase phase, GameState& state, Platform& platform);

// Runs StartUp and then, forever, the phase that the previous one named. The game has no exit
// of its own: the platform ends the program.
[[noreturn]] void runGame(GameState& state, Platform& platform);
// The same, telling `observer` after every phase, StartUp included.
[[noreturn]] void runGame(GameState& state, Platform& platform, const PhaseObserver& observer);

}  // namespace racer
