#pragma once

#include <array>

#include "game/core/GamePhase.h"

namespace racer {

// The rival's model by rivalRoll (row, 0..8) and playerModel (column, 1..4); never the
// player's own model.
extern const std::array<std::array<int, 4>, 9> kRivalTable;

// Picks the rival's model and colours from a clock-seeded draw and puts both cars on level 1.
// Next: LevelLoad.
GamePhase rivalDraw(GameState& state, Platform& platform);

}  // namespace racer
