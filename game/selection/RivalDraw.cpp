#include "game/selection/RivalDraw.h"

#include <cstddef>

#include "game/core/CarCatalogue.h"
#include "game/core/GameState.h"
#include "platform/shared/NumberConversions.h"
#include "platform/shared/Platform.h"

namespace racer {

const std::array<std::array<int, 4>, 9> kRivalTable{{
    // player model 1, 2, 3, 4
    {2, 3, 4, 1},  // roll 0
    {3, 4, 1, 2},  // roll 1
    {4, 3, 2, 1},  // roll 2
    {4, 1, 2, 3},  // roll 3
    {4, 3, 1, 2},  // roll 4
    {3, 4, 1, 2},  // roll 5
    {2, 1, 4, 3},  // roll 6
    {3, 4, 1, 2},  // roll 7
    {3, 4, 2, 1},  // roll 8
}};

namespace {

constexpr int kRollRange = 9;

}  // namespace

GamePhase rivalDraw(GameState& state, Platform& platform) {
    // The clock's single goes to reseed widened to double unchanged.
    platform.reseed(static_cast<double>(platform.readClock()));
    // The draw times 9 is rounded to single precision before it is rounded down; for 9 that
    // never carries a product up to the next whole number, so the roll is 0..8.
    state.rivalRoll = wholeBelow(platform.nextRandom(), kRollRange);

    // Rows 0..8, then within the matching row columns 1..4, each an exact equality test on the
    // single; exactly one cell matches.
    for (std::size_t row = 0; row < kRivalTable.size(); ++row) {
        if (state.rivalRoll != static_cast<float>(row)) {
            continue;
        }
        for (std::size_t column = 0; column < kRivalTable[row].size(); ++column) {
            if (state.playerModel == static_cast<float>(column + 1)) {
                state.rivalModel = static_cast<float>(kRivalTable[row][column]);
            }
        }
    }

    if (const CarModel* model = findCarModel(state.rivalModel); model != nullptr) {
        state.rivalBodyColor = static_cast<float>(model->bodyColor);
        state.rivalCabinColor = static_cast<float>(model->cabinColor);
        state.rivalGlassColor = static_cast<float>(model->glassColor);
    }
    state.rivalLevel = 1;
    state.playerLevel = 1;
    return GamePhase::LevelLoad;
}

}  // namespace racer
