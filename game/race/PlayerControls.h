#pragma once

#include "game/core/GamePhase.h"

namespace racer {

// Polls the keyboard until a move key ("8", "2", "4", "6"), an edge position or the idle limit.
// Next: SceneRedraw, or LevelLoad when the player's car crosses to another level.
GamePhase inputWait(GameState& state, Platform& platform);

}  // namespace racer
