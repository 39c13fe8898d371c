#pragma once

#include <string_view>

namespace racer {

class Platform;
struct GameState;

// The ten phases of the game. Each runs to its end on the one GameState and names the phase
// that follows.
enum class GamePhase {
    StartUp,
    SelectionScreen,
    RivalDraw,
    LevelLoad,
    SceneRedraw,
    WallSweep,
    Countdown,
    BoostUpdate,
    RivalStep,
    InputWait,
};

// The phase's name as the game's code spells it (defined with the dispatch, in GameLoop.cpp).
[[nodiscard]] std::string_view phaseName(GamePhase phase);

}  // namespace racer
