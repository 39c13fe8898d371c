#pragma once

#include <array>
#include <cstddef>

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

// The first column of each segment, from the left; a segment ends where the next begins, the
// last at the frame's right edge. The wall sweep stops on these columns.
inline constexpr std::array<int, kSegmentCount> kSegmentFirstColumn{0, 52, 104, 158, 212, 266};

// The segment, 0..5 from the left, that column x lies in; columns left of the frame count to
// the first, columns right of it to the last.
constexpr int segmentOfColumn(int x) {
    int segment = 0;
    while (segment + 1 < kSegmentCount &&
           x >= kSegmentFirstColumn[static_cast<std::size_t>(segment + 1)]) {
        ++segment;
    }
    return segment;
}

// The course: levels 1..8 (index 0 is level 1), segments 1..6 from the left.
extern const std::array<LevelRow, kLevelCount> kLevelTable;

// The row of a level 1..8.
const LevelRow& levelRow(int level);

// Wraps playerLevel into 1..8 (9 to 1, 0 to 8) and copies its walls into the scene copy.
// Next: SceneRedraw.
GamePhase levelLoad(GameState& state, Platform& platform);

}  // namespace racer
