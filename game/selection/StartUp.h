#pragma once

#include "game/core/GamePhase.h"

namespace racer {

// Screen mode, full screen, and the player's and rival's starting places. Next: SelectionScreen.
GamePhase startUp(GameState& state, Platform& platform);

}  // namespace racer
