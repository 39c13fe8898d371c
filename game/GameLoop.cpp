#include "game/GameLoop.h"

#include "course/LevelTable.h"
#include "course/SceneRedraw.h"
#include "game/GameState.h"
#include "game/RivalDraw.h"
#include "game/SelectionScreen.h"
#include "game/StartUp.h"
#include "race/PlayerControls.h"
#include "race/RivalDriver.h"

namespace racer {

GamePhase runPhase(GamePhase phase, GameState& state, Platform& platform) {
    switch (phase) {
        case GamePhase::StartUp:
            return startUp(state, platform);
        case GamePhase::SelectionScreen:
            return selectionScreen(state, platform);
        case GamePhase::RivalDraw:
            return rivalDraw(state, platform);
        case GamePhase::LevelLoad:
            return levelLoad(state, platform);
        case GamePhase::SceneRedraw:
            return sceneRedraw(state, platform);
        case GamePhase::WallSweep:
            return wallSweep(state, platform);
        case GamePhase::Countdown:
            return countdown(state, platform);
        case GamePhase::BoostUpdate:
            return boostUpdate(state, platform);
        case GamePhase::RivalStep:
            return rivalStep(state, platform);
        case GamePhase::InputWait:
            return inputWait(state, platform);
    }
    // Not reached: every phase is handled above.
    return GamePhase::SceneRedraw;
}

void runGame(GameState& state, Platform& platform) {
    GamePhase phase = runPhase(GamePhase::StartUp, state, platform);
    // The game has no exit of its own: the platform ends the program between two steps.
    for (;;) {
        phase = runPhase(phase, state, platform);
    }
}

}  // namespace racer
