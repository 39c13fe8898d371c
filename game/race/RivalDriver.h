#pragma once

#include "game/core/GamePhase.h"

namespace racer {

// Starts, counts and ends the rival's fast spells and sets rivalPeriod. Next: RivalStep.
GamePhase boostUpdate(GameState& state, Platform& platform);

// Counts passes and, every rivalPeriod passes, moves the rival one step. Next: InputWait.
GamePhase rivalStep(GameState& state, Platform& platform);

}  // namespace racer
