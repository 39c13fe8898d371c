#pragma once

#include <array>

#include "game/core/GamePhase.h"

namespace racer {

inline constexpr int kLevelCount = 8;
inline constexpr int kSegmentCount = 6;

// One segment of a level: the last row of the top wall and the first row of the bottom wall.
struct WallSpan {
    int top;
    int bottom;
};

using LevelRow = std::array<WallSpan, kSegmentCount>;

// The course: levels 1..8 (index 0 is level 1), segments 1..6 from the left.
extern const std::array<LevelRow, kLevelCount> kLevelTable;

// The row of a level 1..8.
const LevelRow& levelRow(int level);

// Wraps playerLevel into 1..8 (9 to 1, 0 to 8) and copies its walls into the scene copy.
// Next: SceneRedraw.
GamePhase levelLoad(GameState& state, Platform& platform);

}  // namespace racer
