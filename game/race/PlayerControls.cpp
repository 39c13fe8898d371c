#include "game/race/PlayerControls.h"

#include <array>
#include <string_view>

#include "game/core/GameState.h"
#include "platform/shared/Platform.h"

namespace racer {

namespace {

// A move key: the coordinate it changes, by one pixel.
struct MoveKey {
    std::string_view key;
    float GameState::*coordinate;
    float step;
};

constexpr std::array<MoveKey, 4> kMoveKeys{{
    {"8", &GameState::playerY, -1},
    {"2", &GameState::playerY, 1},
    {"4", &GameState::playerX, -1},
    {"6", &GameState::playerX, 1},
}};

// An edge position: the car standing on it enters the neighbouring level at `entryX`. The
// edges are not mirror images: out at 300 in at -11, out at -12 in at 288 (see
// docs/faithfulness.md).
struct Edge {
    float edgeX;
    float entryX;
    float levelStep;
};

constexpr std::array<Edge, 2> kEdges{{
    {300, -11, 1},
    {-12, 288, -1},
}};

constexpr float kIdleLimit = 20000;

}  // namespace

GamePhase inputWait(GameState& state, Platform& platform) {
    for (;;) {
        state.lastKey = platform.pollKey();
        // Keys are compared as whole strings: "8" only, not a longer string starting with it.
        for (const MoveKey& move : kMoveKeys) {
            if (state.lastKey == move.key) {
                state.*move.coordinate = state.*move.coordinate + move.step;
                return GamePhase::SceneRedraw;
            }
        }
        // Only a poll that took no move key checks the edges: a key that puts the car on an
        // edge changes the level at a later poll.
        for (const Edge& edge : kEdges) {
            if (state.playerX == edge.edgeX) {
                state.playerX = edge.entryX;
                state.playerLevel = state.playerLevel + edge.levelStep;
                return GamePhase::LevelLoad;
            }
        }
        state.idleCount = state.idleCount + 1;
        // Counted since the last forced redraw, not since the last key (see docs/faithfulness.md).
        if (state.idleCount == kIdleLimit) {
            state.idleCount = 0;
            return GamePhase::SceneRedraw;
        }
    }
}

}  // namespace racer
