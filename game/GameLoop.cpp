/*
 * Drives the game as a state machine: each phase function works on the shared GameState and
 * Platform and returns the phase to run next. A constant table pairs each phase with its function
 * and name, and both loops feed the returned phase back into that lookup, beginning with StartUp.
 */
#include "game/GameLoop.h"

#include <array>
#include <cstddef>

#include "game/core/GameState.h"
#include "game/course/LevelTable.h"
#include "game/course/SceneRedraw.h"
#include "game/race/PlayerControls.h"
#include "game/race/RivalDriver.h"
#include "game/selection/RivalDraw.h"
#include "game/selection/SelectionScreen.h"
#include "game/selection/StartUp.h"

namespace racer {

namespace {

struct PhaseEntry {
    GamePhase phase;
    std::string_view name;
    GamePhase (*run)(GameState&, Platform&);
};

// Every phase once, in the order of GamePhase, so that a phase's entry stands at its own index.
constexpr std::array<PhaseEntry, 10> kPhases{{
    {GamePhase::StartUp, "StartUp", startUp},
    {GamePhase::SelectionScreen, "SelectionScreen", selectionScreen},
    {GamePhase::RivalDraw, "RivalDraw", rivalDraw},
    {GamePhase::LevelLoad, "LevelLoad", levelLoad},
    {GamePhase::SceneRedraw, "SceneRedraw", sceneRedraw},
    {GamePhase::WallSweep, "WallSweep", wallSweep},
    {GamePhase::Countdown, "Countdown", countdown},
    {GamePhase::BoostUpdate, "BoostUpdate", boostUpdate},
    {GamePhase::RivalStep, "RivalStep", rivalStep},
    {GamePhase::InputWait, "InputWait", inputWait},
}};

// The lookup uses the enum value as index, so a row out of place would run another phase's
// function; this stops the build instead.
constexpr bool eachPhaseAtItsIndex() {
    for (std::size_t i = 0; i < kPhases.size(); ++i) {
        if (static_cast<std::size_t>(kPhases[i].phase) != i) {
            return false;
        }
    }
    // The loop alone would accept a table missing its last rows. InputWait has value 9, so 10 rows
    // are required.
    return kPhases.size() == static_cast<std::size_t>(GamePhase::InputWait) + 1;
}
static_assert(eachPhaseAtItsIndex());

// A value outside the table makes at() throw std::out_of_range.
const PhaseEntry& entryOf(GamePhase phase) {
    return kPhases.at(static_cast<std::size_t>(phase));
}

}  // namespace

std::string_view phaseName(GamePhase phase) {
    return entryOf(phase).name;
}

GamePhase runPhase(GamePhase phase, GameState& state, Platform& platform) {
    return entryOf(phase).run(state, platform);
}

void runGame(GameState& state, Platform& platform) {
    GamePhase phase = runPhase(GamePhase::StartUp, state, platform);
    // The game has no exit of its own: the platform ends the program between two steps.
    for (;;) {
        phase = runPhase(phase, state, platform);
    }
}

void runGame(GameState& state, Platform& platform, const PhaseObserver& observer) {
    GamePhase phase = GamePhase::StartUp;
    for (;;) {
        const GamePhase next = runPhase(phase, state, platform);
        // Called after the phase has run and before the next begins, so the observer sees the
        // state just left; a phase that throws is not reported.
        observer(phase, next, state);
        phase = next;
    }
}

}  // namespace racer
