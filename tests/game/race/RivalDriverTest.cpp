#include "game/race/RivalDriver.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "game/core/GameState.h"
#include "game/course/LevelTable.h"
#include "platform/headless/ScriptedPlatform.h"
#include "platform/shared/Random.h"

namespace racer {
namespace {

// The rival as RivalDraw leaves it: start position (10, 40), level 1, nothing counted yet.
GameState rivalAtStart() {
    GameState state;
    state.rivalX = 10;
    state.rivalY = 40;
    state.rivalLevel = 1;
    state.playerLevel = 1;
    return state;
}

void loadRivalCopy(GameState& state, int level) {
    const LevelRow& row = levelRow(level);
    const std::array<std::pair<float GameState::*, float GameState::*>, kSegmentCount> fields{{
        {&GameState::rivalTop1, &GameState::rivalBottom1},
        {&GameState::rivalTop2, &GameState::rivalBottom2},
        {&GameState::rivalTop3, &GameState::rivalBottom3},
        {&GameState::rivalTop4, &GameState::rivalBottom4},
        {&GameState::rivalTop5, &GameState::rivalBottom5},
        {&GameState::rivalTop6, &GameState::rivalBottom6},
    }};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        state.*fields[i].first = static_cast<float>(row[i].top);
        state.*fields[i].second = static_cast<float>(row[i].bottom);
    }
}

bool copyHoldsLevel(const GameState& state, int level) {
    GameState expected = state;
    loadRivalCopy(expected, level);
    return expected == state;
}

// The boost draw that a clock reading gives from a generator state, worked out apart from
// BoostUpdate: reseed, one draw, the product with 200 rounded to single and then down.
float boostRollFor(std::uint32_t generatorState, float reading) {
    RandomGenerator generator;
    generator.setState(generatorState);
    generator.reseed(static_cast<double>(reading));
    const double product = static_cast<double>(generator.nextRandom()) * 200.0;
    return std::floor(static_cast<float>(product));
}

// Moves the clock on to the next reading whose draw starts a spell (`spell`) or does not.
// Only the generator's low byte carries into the draw, so the search depends on it.
void clockForDraw(ScriptedPlatform& platform, bool spell) {
    for (int step = 0; step < 100'000; ++step) {
        const bool starts = boostRollFor(platform.random().state(), platform.readClock()) == 1;
        if (starts == spell) {
            return;
        }
        platform.advanceMilliseconds(55);  // about one clock step
    }
    FAIL() << "no clock reading found";
}

// One pass of the rival's two phases; `spell` chooses what a draw in this pass gives.
void pass(GameState& state, ScriptedPlatform& platform, bool spell = false) {
    clockForDraw(platform, spell);
    ASSERT_EQ(boostUpdate(state, platform), GamePhase::RivalStep);
    ASSERT_EQ(rivalStep(state, platform), GamePhase::InputWait);
}

TEST(RivalDriverTest, ReachesLevelTwoInItsMove317) {
    ScriptedPlatform platform(9 * 3'600'000);
    GameState state = rivalAtStart();
    // Moves come in passes 4, 7, 10, ...: move 317 in pass 1 + 3 * 317.
    for (int p = 1; p < 1 + 3 * 317; ++p) {
        pass(state, platform);
        ASSERT_EQ(state.rivalLevel, 1.0F) << "pass " << p;
        ASSERT_EQ(state.rivalBoost, 0.0F);
    }
    pass(state, platform);
    EXPECT_EQ(state.rivalLevel, 2.0F);
    EXPECT_EQ(state.rivalX, -11.0F);
    // Steered 5 down before segment 2 and 22 down before segment 3.
    EXPECT_EQ(state.rivalY, 67.0F);
    EXPECT_TRUE(copyHoldsLevel(state, 2));
}

TEST(RivalDriverTest, SpellMovesDependOnTheCounterAsItBegins) {
    struct Case {
        float counter;
        float moves;
    };
    for (const Case c : {Case{0, 29}, Case{1, 30}, Case{2, 27}, Case{3, 28}}) {
        SCOPED_TRACE("counter " + std::to_string(c.counter));
        ScriptedPlatform platform(14 * 3'600'000);
        GameState state = rivalAtStart();
        // Level 1 at y 70 lies inside every segment's band: no steering, every move is +1 x.
        state.rivalX = 60;
        state.rivalY = 70;
        state.rivalPeriod = 3;
        state.rivalPhase = c.counter;
        loadRivalCopy(state, 1);

        // The spell covers the pass that starts it and the 29 that follow.
        pass(state, platform, true);
        EXPECT_EQ(state.rivalPeriod, 1.0F);
        for (int p = 2; p <= 30; ++p) {
            pass(state, platform);
            ASSERT_EQ(state.rivalBoost, 1.0F) << "pass " << p;
        }
        EXPECT_EQ(state.rivalX - 60, c.moves);

        // The 30th pass after the start ends it and draws again.
        pass(state, platform);
        EXPECT_EQ(state.rivalBoost, 0.0F);
        EXPECT_EQ(state.boostTicks, 0.0F);
        EXPECT_EQ(state.rivalPeriod, 3.0F);
        EXPECT_EQ(state.rivalX - 60, c.moves);

        // After the spell the first move comes in the third pass.
        pass(state, platform);
        EXPECT_EQ(state.rivalX - 60, c.moves);
        pass(state, platform);
        EXPECT_EQ(state.rivalX - 60, c.moves + 1);
    }
}

TEST(RivalDriverTest, SpellEndingOnADrawOfOneStartsANewOneAtOnce) {
    ScriptedPlatform platform(20 * 3'600'000);
    GameState state = rivalAtStart();
    state.rivalX = 60;
    state.rivalY = 70;
    state.rivalPhase = 1;
    loadRivalCopy(state, 1);

    pass(state, platform, true);
    for (int p = 2; p <= 30; ++p) {
        pass(state, platform);
        ASSERT_EQ(state.boostTicks, static_cast<float>(p - 1));
    }
    // Pass 31 ends the first spell and draws 1 again.
    pass(state, platform, true);
    EXPECT_EQ(state.rivalBoost, 1.0F);
    EXPECT_EQ(state.boostTicks, 0.0F);
    EXPECT_EQ(state.rivalPeriod, 1.0F);
    for (int p = 32; p <= 60; ++p) {
        pass(state, platform);
        ASSERT_EQ(state.rivalBoost, 1.0F) << "pass " << p;
    }
    pass(state, platform);  // pass 61, the 30th after the second spell began
    EXPECT_EQ(state.rivalBoost, 0.0F);
    // A move in every pass of both spells, none in pass 61.
    EXPECT_EQ(state.rivalX, 60.0F + 60);
}

// One move with the counter ready; rivalSteered 1 keeps x where the test put it.
void moveInPlace(GameState& state, ScriptedPlatform& platform) {
    state.rivalSteered = 1;
    state.rivalPeriod = 3;
    state.rivalPhase = 3;
    ASSERT_EQ(rivalStep(state, platform), GamePhase::InputWait);
    ASSERT_EQ(state.rivalPhase, 1.0F) << "no move was made";
}

TEST(RivalDriverTest, SteeringBringsTheRivalIntoTheBandAheadOnePixelAtATime) {
    constexpr std::array<float, kSegmentCount> kBoundaries{0, 52, 104, 156, 208, 260};
    ScriptedPlatform platform;
    for (int level = 1; level <= kLevelCount; ++level) {
        for (int segment = 0; segment < kSegmentCount; ++segment) {
            const WallSpan span = levelRow(level)[static_cast<std::size_t>(segment)];
            const auto top = static_cast<float>(span.top);
            const auto bottom = static_cast<float>(span.bottom);
            const float boundary = kBoundaries[static_cast<std::size_t>(segment)];
            struct Case {
                float x;
                float y;
                float expectedY;
            };
            const std::array<Case, 8> cases{{
                {boundary - 10, top, top + 1},
                {boundary - 10, top + 1, top + 1},
                {boundary - 10, bottom - 10, bottom - 11},
                {boundary - 10, bottom - 11, bottom - 11},
                // The window is open at both ends: B - 24 .. B - 1.
                {boundary - 24, top, top + 1},
                {boundary - 1, bottom - 10, bottom - 11},
                {boundary - 25, top, top},
                {boundary, bottom - 10, bottom - 10},
            }};
            for (const Case& c : cases) {
                SCOPED_TRACE("level " + std::to_string(level) + " segment " +
                             std::to_string(segment + 1) + " x " + std::to_string(c.x) + " y " +
                             std::to_string(c.y));
                GameState state = rivalAtStart();
                state.rivalLevel = static_cast<float>(level);
                loadRivalCopy(state, level);
                state.rivalX = c.x;
                state.rivalY = c.y;
                moveInPlace(state, platform);
                EXPECT_EQ(state.rivalX, c.x);
                EXPECT_EQ(state.rivalY, c.expectedY);
                EXPECT_EQ(state.rivalSteered, c.expectedY != c.y ? 1.0F : 0.0F);
            }
        }
    }
}

TEST(RivalDriverTest, SteeringReplacesTheForwardStepOfTheNextMove) {
    ScriptedPlatform platform;
    GameState state = rivalAtStart();
    loadRivalCopy(state, 1);
    // Segment 2's window (28..51) with level 1's band 45..116: two pixels to go.
    state.rivalX = 39;
    state.rivalY = 43;
    state.rivalPeriod = 1;
    const std::array<std::array<float, 3>, 4> expected{{
        {40, 44, 1},  // forward, steered
        {40, 45, 1},  // no forward step, steered
        {40, 45, 0},  // no forward step, no steering
        {41, 45, 0},  // forward again
    }};
    for (const auto& [x, y, steered] : expected) {
        state.rivalPhase = 1;
        rivalStep(state, platform);
        EXPECT_EQ(state.rivalX, x);
        EXPECT_EQ(state.rivalY, y);
        EXPECT_EQ(state.rivalSteered, steered);
    }
}

TEST(RivalDriverTest, PassesFrom299ToTheNextLevelInOneMoveAndReloadsItsCopy) {
    struct Case {
        float level;
        float nextLevel;
    };
    ScriptedPlatform platform;
    for (const Case c : {Case{8, 1}, Case{3, 4}}) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        GameState state = rivalAtStart();
        state.rivalLevel = c.level;
        loadRivalCopy(state, static_cast<int>(c.level));
        state.rivalX = 299;
        state.rivalY = 60;
        state.rivalPeriod = 3;
        state.rivalPhase = 3;
        rivalStep(state, platform);
        EXPECT_EQ(state.rivalX, -11.0F);
        EXPECT_EQ(state.rivalLevel, c.nextLevel);
        EXPECT_EQ(state.rivalY, 60.0F);
        EXPECT_TRUE(copyHoldsLevel(state, static_cast<int>(c.nextLevel)));
    }

    // The copy is reloaded by every move, not only at a level change.
    GameState state = rivalAtStart();
    state.rivalLevel = 5;
    state.rivalX = 60;
    state.rivalPeriod = 3;
    state.rivalPhase = 3;
    rivalStep(state, platform);
    EXPECT_EQ(state.rivalX, 61.0F);
    EXPECT_TRUE(copyHoldsLevel(state, 5));
    EXPECT_EQ(state.lookAhead6, 260.0F);
}

}  // namespace
}  // namespace racer
