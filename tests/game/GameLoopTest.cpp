#include "game/GameLoop.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "game/core/CarCatalogue.h"
#include "game/core/GameState.h"
#include "game/course/LevelTable.h"
#include "platform/headless/ScriptedPlatform.h"

namespace racer {
namespace {

// Runs phase after phase from StartUp until the race's first SceneRedraw is named, and returns
// the names of the phases run.
std::vector<std::string_view> runToTheRace(GameState& state, ScriptedPlatform& platform) {
    std::vector<std::string_view> ran;
    GamePhase phase = GamePhase::StartUp;
    while (phase != GamePhase::SceneRedraw && ran.size() < 50) {
        ran.push_back(phaseName(phase));
        phase = runPhase(phase, state, platform);
    }
    return ran;
}

struct Selection {
    std::vector<std::string> keys;
    std::vector<std::string_view> phases;  // from StartUp up to LevelLoad
    float model;
};

void PrintTo(const Selection& s, std::ostream* os) {
    *os << "keys";
    for (const std::string& key : s.keys) {
        *os << " \"" << key << "\"";
    }
}

class PhaseSequenceTest : public ::testing::TestWithParam<Selection> {};

TEST_P(PhaseSequenceTest, RunsFromStartUpThroughLevelLoad) {
    const Selection& s = GetParam();
    ScriptedPlatform platform(10 * 3'600'000);
    for (const std::string& key : s.keys) {
        platform.type(key);
    }
    platform.endRunWhenScriptEnds();
    GameState state;

    EXPECT_EQ(runToTheRace(state, platform), s.phases);

    EXPECT_TRUE(platform.scriptUsedUp());
    EXPECT_EQ(state.playerModel, s.model);
    const CarModel* taken = findCarModel(s.model);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(state.playerBodyColor, static_cast<float>(taken->bodyColor));
    EXPECT_EQ(state.playerCabinColor, static_cast<float>(taken->cabinColor));
    EXPECT_EQ(state.playerGlassColor, static_cast<float>(taken->glassColor));
    EXPECT_NE(state.rivalModel, s.model);
    EXPECT_EQ(state.rivalLevel, 1);
    EXPECT_EQ(state.playerLevel, 1);
    EXPECT_EQ(state.wallTop1, 24);
    EXPECT_EQ(state.wallBottom6, 85);
    // Paging moves nothing: the race starts with the cars where StartUp put them.
    EXPECT_EQ(state.playerX, 10);
    EXPECT_EQ(state.playerY, 80);
    EXPECT_EQ(state.rivalX, 10);
    EXPECT_EQ(state.rivalY, 40);
    EXPECT_EQ(platform.fullScreenRequests(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, PhaseSequenceTest,
    ::testing::Values(
        // Forward twice, back once, take model 2.
        Selection{{"6", "6", "4", " "},
                  {"StartUp", "SelectionScreen", "SelectionScreen", "SelectionScreen",
                   "SelectionScreen", "RivalDraw", "LevelLoad"},
                  2},
        // Back to the blank page, where "x" and " " are ignored in the same phase, then back to
        // model 4 and take it.
        Selection{{"4", "x", " ", "4", " "},
                  {"StartUp", "SelectionScreen", "SelectionScreen", "SelectionScreen", "RivalDraw",
                   "LevelLoad"},
                  4},
        // The start page taken at once.
        Selection{{" "}, {"StartUp", "SelectionScreen", "RivalDraw", "LevelLoad"}, 1}));

// One pass of the race through the dispatch: each phase names the next, and the key "8"
// taken by InputWait starts the next pass.
TEST(GameLoopTest, RunsOneRacePassInOrder) {
    ScriptedPlatform platform(10 * 3'600'000);
    platform.typeAll({" ", "8"}).endRunWhenScriptEnds();
    GameState state;
    ASSERT_EQ(runToTheRace(state, platform).back(), "LevelLoad");

    std::vector<std::string_view> pass;
    GamePhase phase = GamePhase::SceneRedraw;
    do {
        pass.push_back(phaseName(phase));
        phase = runPhase(phase, state, platform);
    } while (phase != GamePhase::SceneRedraw && pass.size() < 10);

    EXPECT_EQ(pass, (std::vector<std::string_view>{"SceneRedraw", "WallSweep", "Countdown",
                                                   "BoostUpdate", "RivalStep", "InputWait"}));
    EXPECT_EQ(state.playerY, 79);
    EXPECT_EQ(state.countdownDone, 1);
    EXPECT_EQ(platform.waits(), (std::vector<double>{1, 1, 1}));
}

// runGame starts with StartUp and never comes back by itself; the script running out is the
// only way out, at the race's first poll.
TEST(GameLoopTest, RunGameGoesFromStartUpIntoTheRace) {
    ScriptedPlatform platform(10 * 3'600'000);
    platform.typeAll({"6", " "}).endRunWhenScriptEnds();
    GameState state;

    EXPECT_THROW(runGame(state, platform), ScriptedPlatform::ScriptEnded);

    EXPECT_EQ(platform.fullScreenRequests(), 1);
    EXPECT_EQ(state.playerModel, 2);
    EXPECT_EQ(state.playerLevel, 1);
    EXPECT_EQ(state.countdownDone, 1);
    EXPECT_EQ(platform.pollCount(), 3u);  // two on the selection screen, one in the race
}

// With an observer, runGame tells it every phase as it ends, StartUp first, with the phase that
// follows and the state that phase left: what a recording's checkpoints are written from.
TEST(GameLoopTest, RunGameTellsTheObserverEveryPhaseAndTheNext) {
    ScriptedPlatform platform(10 * 3'600'000);
    platform.typeAll({"6", " ", "8"}).endRunWhenScriptEnds();
    GameState state;
    std::vector<std::string> told;
    const PhaseObserver observer = [&](GamePhase ran, GamePhase next, const GameState& seen) {
        told.push_back(std::string(phaseName(ran)) + ">" + std::string(phaseName(next)));
        EXPECT_EQ(&seen, &state);
        if (ran == GamePhase::InputWait) {
            EXPECT_EQ(seen.playerY, 79) << "not the state as InputWait left it";
        }
    };

    EXPECT_THROW(runGame(state, platform, observer), ScriptedPlatform::ScriptEnded);

    EXPECT_EQ(told, (std::vector<std::string>{
                        "StartUp>SelectionScreen", "SelectionScreen>SelectionScreen",
                        "SelectionScreen>RivalDraw", "RivalDraw>LevelLoad", "LevelLoad>SceneRedraw",
                        "SceneRedraw>WallSweep", "WallSweep>Countdown", "Countdown>BoostUpdate",
                        "BoostUpdate>RivalStep", "RivalStep>InputWait", "InputWait>SceneRedraw",
                        "SceneRedraw>WallSweep", "WallSweep>Countdown", "Countdown>BoostUpdate",
                        "BoostUpdate>RivalStep", "RivalStep>InputWait"}));
}

}  // namespace
}  // namespace racer
