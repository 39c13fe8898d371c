#include "game/course/LevelTable.h"

#include <cstddef>
#include <utility>

#include "game/core/GameState.h"

namespace racer {

// Top and bottom of segments 1..6 from the left, levels 1..8 from the top.
const std::array<LevelRow, kLevelCount> kLevelTable{{
    {{{24, 106}, {44, 127}, {66, 156}, {44, 132}, {25, 96}, {13, 85}}},
    {{{24, 86}, {34, 97}, {46, 87}, {64, 132}, {35, 86}, {13, 75}}},
    {{{24, 96}, {34, 77}, {46, 136}, {44, 132}, {55, 81}, {44, 110}}},
    {{{44, 90}, {34, 87}, {26, 89}, {32, 97}, {42, 176}, {33, 165}}},
    {{{24, 166}, {44, 187}, {56, 136}, {54, 152}, {55, 126}, {33, 95}}},
    {{{47, 136}, {94, 157}, {66, 147}, {34, 92}, {25, 86}, {20, 85}}},
    {{{33, 106}, {46, 67}, {46, 96}, {34, 132}, {35, 71}, {40, 100}}},
    {{{34, 80}, {44, 117}, {26, 99}, {22, 97}, {12, 96}, {33, 125}}},
}};

namespace {

// The scene copy's fields, top and bottom, in segment order.
constexpr std::array<std::pair<float GameState::*, float GameState::*>, kSegmentCount> kSceneCopy{{
    {&GameState::wallTop1, &GameState::wallBottom1},
    {&GameState::wallTop2, &GameState::wallBottom2},
    {&GameState::wallTop3, &GameState::wallBottom3},
    {&GameState::wallTop4, &GameState::wallBottom4},
    {&GameState::wallTop5, &GameState::wallBottom5},
    {&GameState::wallTop6, &GameState::wallBottom6},
}};

}  // namespace

const LevelRow& levelRow(int level) {
    // Levels outside 1..8 are a caller's fault; at() stops them rather than read past the table.
    return kLevelTable.at(static_cast<std::size_t>(level - 1));
}

GamePhase levelLoad(GameState& state, Platform& /*platform*/) {
    // Exact equality on the single, 9 before 0; neither result meets the other test, so a level
    // is wrapped at most once per load.
    if (state.playerLevel == 9) {
        state.playerLevel = 1;
    }
    if (state.playerLevel == 0) {
        state.playerLevel = 8;
    }
    for (int level = 1; level <= kLevelCount; ++level) {
        if (state.playerLevel != static_cast<float>(level)) {
            continue;
        }
        const LevelRow& row = levelRow(level);
        for (std::size_t segment = 0; segment < kSceneCopy.size(); ++segment) {
            state.*kSceneCopy[segment].first = static_cast<float>(row[segment].top);
            state.*kSceneCopy[segment].second = static_cast<float>(row[segment].bottom);
        }
    }
    return GamePhase::SceneRedraw;
}

}  // namespace racer
