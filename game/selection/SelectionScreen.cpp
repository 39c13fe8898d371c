#include "game/selection/SelectionScreen.h"

#include <array>
#include <string_view>

#include "game/core/CarCatalogue.h"
#include "game/core/GameState.h"
#include "platform/shared/Platform.h"

namespace racer {

namespace {

constexpr int kNameColor = 48;
constexpr int kNameRow = 3;

// A page turn: its key and step. Before the step, the blank page `fromBlank` becomes the other
// blank page `toBlank`, so that the turn lands on model 4 or model 1 and the blanks link model 4
// to model 1.
struct PageTurn {
    std::string_view key;
    float step;
    float fromBlank;
    float toBlank;
};

constexpr std::array<PageTurn, 2> kPageTurns{{
    {"4", -1, 0, 5},
    {"6", 1, 5, 0},
}};

constexpr std::string_view kTakeKey = " ";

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
        // A page turn runs the phase again, which redraws from a clear.
        for (const PageTurn& turn : kPageTurns) {
            if (state.lastKey == turn.key) {
                if (state.playerModel == turn.fromBlank) {
                    state.playerModel = turn.toBlank;
                }
                state.playerModel = state.playerModel + turn.step;
                return GamePhase::SelectionScreen;
            }
        }
        if (state.lastKey == kTakeKey && state.playerModel >= 1 && state.playerModel <= 4) {
            return GamePhase::RivalDraw;
        }
    }
}

}  // namespace racer
