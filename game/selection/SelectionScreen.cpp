#include "game/selection/SelectionScreen.h"

#include "game/core/CarCatalogue.h"
#include "game/core/GameState.h"
#include "platform/shared/Platform.h"

namespace racer {

namespace {

constexpr int kNameColor = 48;
constexpr int kNameRow = 3;

// Clears the frame and, on a model page, takes the model's colours, prints its name and draws
// it where the race will start it. Pages 0 and 5 stay blank and keep the colours of the last
// model shown.
void showPage(GameState& state, Platform& platform) {
    platform.clearScreen();
    const CarModel* model = findCarModel(state.playerModel);
    if (model == nullptr) {
        return;
    }
    state.playerBodyColor = static_cast<float>(model->bodyColor);
    state.playerCabinColor = static_cast<float>(model->cabinColor);
    state.playerGlassColor = static_cast<float>(model->glassColor);
    platform.setTextColor(kNameColor);
    platform.locateCursor(kNameRow, 1);
    platform.printText(model->name);
    drawCar(platform, state.playerModel, state.playerX, state.playerY, state.playerBodyColor,
            state.playerCabinColor, state.playerGlassColor);
}

}  // namespace

GamePhase selectionScreen(GameState& state, Platform& platform) {
    showPage(state, platform);
    for (;;) {
        // Whole strings compared exactly: "", other characters and NUL+scan-code keys match
        // none of the tests and the loop polls again without redrawing.
        state.lastKey = platform.pollKey();
        // These two run before the page turn below on the same key: they move a blank page to
        // the other blank page, so that the turn lands on model 4 or model 1 and the blanks
        // link model 4 to model 1.
        if (state.lastKey == "4" && state.playerModel == 0) {
            state.playerModel = 5;
        }
        if (state.lastKey == "6" && state.playerModel == 5) {
            state.playerModel = 0;
        }
        // A page turn runs the phase again, which redraws from a clear.
        if (state.lastKey == "4") {
            state.playerModel = state.playerModel - 1;
            return GamePhase::SelectionScreen;
        }
        if (state.lastKey == "6") {
            state.playerModel = state.playerModel + 1;
            return GamePhase::SelectionScreen;
        }
        if (state.lastKey == " " && state.playerModel >= 1 && state.playerModel <= 4) {
            return GamePhase::RivalDraw;
        }
    }
}

}  // namespace racer
