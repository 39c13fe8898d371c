#pragma once

#include "game/core/GamePhase.h"

namespace racer {

// Shows the page of playerModel and polls until "4", "6" (next: SelectionScreen again) or " "
// on a model page (next: RivalDraw).
GamePhase selectionScreen(GameState& state, Platform& platform);

}  // namespace racer
