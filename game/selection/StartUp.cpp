#include "game/selection/StartUp.h"

#include "game/core/GameState.h"
#include "platform/shared/Platform.h"

namespace racer {

GamePhase startUp(GameState& state, Platform& platform) {
    platform.setScreenMode();
    platform.enterFullScreen();
    // The selection screen shows its car where the race will start it, so the player's place is
    // set here and never touched again before the race.
    state.playerModel = 1;
    state.playerX = 10;
    state.playerY = 80;
    state.rivalX = 10;
    state.rivalY = 40;
    return GamePhase::SelectionScreen;
}

}  // namespace racer
