#include "game/race/RivalDriver.h"

#include <array>
#include <cstddef>

#include "game/core/GameState.h"
#include "game/course/LevelTable.h"
#include "platform/shared/NumberConversions.h"
#include "platform/shared/Platform.h"

namespace racer {

namespace {

constexpr float kSpellLength = 30;  // passes
constexpr int kBoostRange = 200;
constexpr float kSpellDraw = 1;
constexpr float kNormalPeriod = 3;
constexpr float kFastPeriod = 1;
constexpr float kPhaseReset = 4;
// How far before a boundary the rival looks ahead: boundary - 25 < x < boundary.
constexpr float kLookAheadSpan = 25;
// A car covers rows y..y+10, so y at most bottom - 11 keeps it off the bottom wall.
constexpr float kCarHeight = 11;
constexpr float kRightEdge = 300;
constexpr float kEntryX = -11;
constexpr float kLevelAfterLast = 9;

// The rival's look-ahead boundaries, and the fields of its wall copy, segment by segment. From
// segment 4 on the boundaries are not the walls' first columns (kSegmentFirstColumn): those
// look-aheads end 2, 4 and 6 columns before their segment begins (see docs/faithfulness.md).
struct LookAhead {
    float GameState::*boundary;
    float boundaryValue;
    float GameState::*top;
    float GameState::*bottom;
};

constexpr std::array<LookAhead, kSegmentCount> kLookAheads{{
    {&GameState::lookAhead1, 0, &GameState::rivalTop1, &GameState::rivalBottom1},
    {&GameState::lookAhead2, 52, &GameState::rivalTop2, &GameState::rivalBottom2},
    {&GameState::lookAhead3, 104, &GameState::rivalTop3, &GameState::rivalBottom3},
    {&GameState::lookAhead4, 156, &GameState::rivalTop4, &GameState::rivalBottom4},
    {&GameState::lookAhead5, 208, &GameState::rivalTop5, &GameState::rivalBottom5},
    {&GameState::lookAhead6, 260, &GameState::rivalTop6, &GameState::rivalBottom6},
}};

void moveRival(GameState& state) {
    state.rivalPhase = 0;
    // A move that steered replaces the next move's forward step.
    if (state.rivalSteered == 0) {
        state.rivalX = state.rivalX + 1;
    }
    for (const LookAhead& segment : kLookAheads) {
        state.*segment.boundary = segment.boundaryValue;
    }
    state.rivalSteered = 0;
    for (const LookAhead& segment : kLookAheads) {
        const float boundary = state.*segment.boundary;
        const bool inLookAhead =
            state.rivalX > boundary - kLookAheadSpan && state.rivalX < boundary;
        if (inLookAhead && state.rivalY < state.*segment.top + 1) {
            state.rivalY = state.rivalY + 1;
            state.rivalSteered = 1;
        }
        if (inLookAhead && state.rivalY > state.*segment.bottom - kCarHeight) {
            state.rivalY = state.rivalY - 1;
            state.rivalSteered = 1;
        }
    }
    if (state.rivalX == kRightEdge) {
        state.rivalX = kEntryX;
        state.rivalLevel = state.rivalLevel + 1;
        if (state.rivalLevel == kLevelAfterLast) {
            state.rivalLevel = 1;
        }
    }
    // Reloaded at the end of every move, not only after a level change.
    const LevelRow& row = levelRow(static_cast<int>(state.rivalLevel));
    for (int i = 0; i < kSegmentCount; ++i) {
        const auto index = static_cast<std::size_t>(i);
        state.*kLookAheads[index].top = static_cast<float>(row[index].top);
        state.*kLookAheads[index].bottom = static_cast<float>(row[index].bottom);
    }
}

}  // namespace

GamePhase boostUpdate(GameState& state, Platform& platform) {
    if (state.rivalBoost == 1) {
        state.boostTicks = state.boostTicks + 1;
        if (state.boostTicks == kSpellLength) {
            state.rivalBoost = 0;
            state.boostTicks = 0;
        }
    }
    if (state.rivalBoost == 1) {
        return GamePhase::RivalStep;
    }
    // The pass that ends a spell draws again, so a new spell can follow at once.
    platform.reseed(static_cast<double>(platform.readClock()));
    state.boostRoll = wholeBelow(platform.nextRandom(), kBoostRange);
    if (state.boostRoll == kSpellDraw) {
        state.rivalPeriod = kFastPeriod;
        state.rivalBoost = 1;
    } else {
        state.rivalPeriod = kNormalPeriod;
    }
    return GamePhase::RivalStep;
}

GamePhase rivalStep(GameState& state, Platform& /*platform*/) {
    // A counter already past the period counts on to 4 before it wraps.
    if (state.rivalPhase == kPhaseReset) {
        state.rivalPhase = 0;
    }
    if (state.rivalPhase == state.rivalPeriod) {
        moveRival(state);
    }
    state.rivalPhase = state.rivalPhase + 1;
    return GamePhase::InputWait;
}

}  // namespace racer
