#include "game/course/SceneRedraw.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "game/core/CarCatalogue.h"
#include "game/core/GameState.h"
#include "game/course/LevelTable.h"
#include "platform/shared/NumberConversions.h"
#include "platform/shared/Platform.h"

namespace racer {

namespace {

// One of the six sweeps: the scene-copy fields of its segment, and the segment (0..5 from the
// left) whose first column is the last column the sweep draws.
struct Sweep {
    float GameState::*top;
    float GameState::*bottom;
    std::size_t segment;
};

// Right to left: segment 6 first.
constexpr std::array<Sweep, kSegmentCount> kSweeps{{
    {&GameState::wallTop6, &GameState::wallBottom6, 5},
    {&GameState::wallTop5, &GameState::wallBottom5, 4},
    {&GameState::wallTop4, &GameState::wallBottom4, 3},
    {&GameState::wallTop3, &GameState::wallBottom3, 2},
    {&GameState::wallTop2, &GameState::wallBottom2, 1},
    {&GameState::wallTop1, &GameState::wallBottom1, 0},
}};

constexpr int kWallColors = 47;
constexpr float kFirstWallRow = 1;       // row 0 is never part of a wall
constexpr float kBottomWallStart = 300;  // below the frame; the line is clipped at row 199
constexpr int kCountdownColor = 15;
constexpr std::array<std::string_view, 3> kCountdownTexts{"3", "2", "1"};

}  // namespace

GamePhase sceneRedraw(GameState& state, Platform& platform) {
    platform.clearScreen();
    drawCar(platform, state.playerModel, state.playerX, state.playerY, state.playerBodyColor,
            state.playerCabinColor, state.playerGlassColor);
    if (state.playerLevel == state.rivalLevel) {
        drawCar(platform, state.rivalModel, state.rivalX, state.rivalY, state.rivalBodyColor,
                state.rivalCabinColor, state.rivalGlassColor);
    }
    // One right of the last column: the sweep lowers the column before it draws.
    state.wallColumn = static_cast<float>(kFrameWidth);
    return GamePhase::WallSweep;
}

GamePhase wallSweep(GameState& state, Platform& platform) {
    for (const Sweep& sweep : kSweeps) {
        const auto stopColumn = static_cast<float>(kSegmentFirstColumn[sweep.segment]);
        // The column is lowered before it is drawn, and the sweep stops on equality.
        do {
            state.wallColumn = state.wallColumn - 1;
            // Reseeded before every column: the colours still vary through the kept low byte (see
            // docs/faithfulness.md).
            platform.reseed(static_cast<double>(platform.readClock()));
            state.wallColor = wholeBelow(platform.nextRandom(), kWallColors);
            const int color = roundToIndex(state.wallColor);
            platform.drawLine(state.wallColumn, kFirstWallRow, state.wallColumn, state.*sweep.top,
                              color);
            platform.drawLine(state.wallColumn, kBottomWallStart, state.wallColumn,
                              state.*sweep.bottom, color);
        } while (state.wallColumn != stopColumn);
    }
    return GamePhase::Countdown;
}

GamePhase countdown(GameState& state, Platform& platform) {
    if (state.countdownDone == 1) {
        return GamePhase::BoostUpdate;
    }
    platform.setTextColor(kCountdownColor);
    for (std::string_view digit : kCountdownTexts) {
        platform.locateCursor(1, 1);
        platform.printText(digit);
        platform.waitSeconds(1);
    }
    state.countdownDone = 1;
    return GamePhase::BoostUpdate;
}

}  // namespace racer
