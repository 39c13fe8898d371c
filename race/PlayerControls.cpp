#include "race/PlayerControls.h"

#include "game/core/GameState.h"
#include "platform/shared/Platform.h"

namespace racer {

namespace {

constexpr float kRightEdge = 300;
constexpr float kRightEntry = -11;
constexpr float kLeftEdge = -12;
constexpr float kLeftEntry = 288;
constexpr float kIdleLimit = 20000;

}  // namespace

GamePhase inputWait(GameState& state, Platform& platform) {
    for (;;) {
        state.lastKey = platform.pollKey();
        // Keys are compared as whole strings: "8" only, not a longer string starting with it.
        if (state.lastKey == "8") {
            state.playerY = state.playerY - 1;
            return GamePhase::SceneRedraw;
        }
        if (state.lastKey == "2") {
            state.playerY = state.playerY + 1;
            return GamePhase::SceneRedraw;
        }
        if (state.lastKey == "4") {
            state.playerX = state.playerX - 1;
            return GamePhase::SceneRedraw;
        }
        if (state.lastKey == "6") {
            state.playerX = state.playerX + 1;
            return GamePhase::SceneRedraw;
        }
        // The edges are not mirror images: out at 300 in at -11, out at -12 in at 288.
        if (state.playerX == kRightEdge) {
            state.playerX = kRightEntry;
            state.playerLevel = state.playerLevel + 1;
            return GamePhase::LevelLoad;
        }
        if (state.playerX == kLeftEdge) {
            state.playerX = kLeftEntry;
            state.playerLevel = state.playerLevel - 1;
            return GamePhase::LevelLoad;
        }
        state.idleCount = state.idleCount + 1;
        // Counted since the last forced redraw, not since the last key.
        if (state.idleCount == kIdleLimit) {
            state.idleCount = 0;
            return GamePhase::SceneRedraw;
        }
    }
}

}  // namespace racer
