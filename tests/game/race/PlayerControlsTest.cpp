/*
 * Drives inputWait with scripted keys and checks what one call does to the car's position, level
 * and idle count. A move key shifts the car and ends the call with SceneRedraw, while other polls
 * either trigger a level change at an exact x or add to the idle count. State and platform carry
 * over between calls within a test, so the order of queued keys and calls matters. Where a level
 * change is followed through, levelLoad runs next and brings the out-of-range level number back
 * into 1..8.
 */
#include "game/race/PlayerControls.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "game/core/GameState.h"
#include "game/course/LevelTable.h"
#include "platform/headless/ScriptedPlatform.h"

namespace racer {
namespace {

// Fields not set here keep their GameState defaults; the tests rely on idleCount starting at 0.
GameState playerAt(float x, float y, float level) {
    GameState state;
    state.playerModel = 1;
    state.playerX = x;
    state.playerY = y;
    state.playerLevel = level;
    return state;
}

TEST(PlayerControlsTest, EachMoveKeyMovesOnePixelAndStartsANewPass) {
    struct Case {
        std::string_view key;
        float dx;
        float dy;
    };
    for (const Case c : {Case{"8", 0, -1}, Case{"2", 0, 1}, Case{"4", -1, 0}, Case{"6", 1, 0}}) {
        SCOPED_TRACE(std::string(c.key));
        ScriptedPlatform platform;
        platform.type(c.key);
        GameState state = playerAt(100, 80, 3);
        // A start value other than 0 shows both a reset and an increment, so the check for 7
        // proves that a move key does neither.
        state.idleCount = 7;
        EXPECT_EQ(inputWait(state, platform), GamePhase::SceneRedraw);
        EXPECT_EQ(state.playerX, 100 + c.dx);
        EXPECT_EQ(state.playerY, 80 + c.dy);
        EXPECT_EQ(state.lastKey, c.key);
        EXPECT_EQ(state.playerLevel, 3.0F);
        EXPECT_EQ(state.idleCount, 7.0F);
        EXPECT_EQ(platform.pollCount(), 1U);
    }
}

TEST(PlayerControlsTest, OtherKeysAreIdlePolls) {
    // The two-character keys need the explicit length 2: built from the literal alone, the string
    // would end at the leading NUL and be empty.
    for (const std::string& key :
         {std::string("5"), std::string("a"), std::string(" "), std::string("\0H", 2),
          std::string("\0P", 2), std::string("\0K", 2), std::string("\0M", 2)}) {
        SCOPED_TRACE("key of length " + std::to_string(key.size()));
        ScriptedPlatform platform;
        // The "2" ends the wait, as an ignored key does not make inputWait return.
        platform.type(key).type("2");
        GameState state = playerAt(100, 80, 3);
        EXPECT_EQ(inputWait(state, platform), GamePhase::SceneRedraw);
        // The ignored key cost one idle poll; only the "2" moved the car.
        EXPECT_EQ(platform.pollCount(), 2U);
        EXPECT_EQ(state.idleCount, 1.0F);
        EXPECT_EQ(state.playerX, 100.0F);
        EXPECT_EQ(state.playerY, 81.0F);
    }
}

TEST(PlayerControlsTest, RightEdgeChangesLevelOnlyAtAPollWithoutAMoveKey) {
    ScriptedPlatform platform;
    GameState state = playerAt(299, 80, 8);
    // "6" puts the car on 300; the pass that follows shows it there, still on level 8.
    platform.type("6");
    EXPECT_EQ(inputWait(state, platform), GamePhase::SceneRedraw);
    EXPECT_EQ(state.playerX, 300.0F);
    EXPECT_EQ(state.playerLevel, 8.0F);

    // Keys queued during the pass carry it on past 300 without a level change.
    platform.type("6");
    EXPECT_EQ(inputWait(state, platform), GamePhase::SceneRedraw);
    platform.type("6");
    EXPECT_EQ(inputWait(state, platform), GamePhase::SceneRedraw);
    EXPECT_EQ(state.playerX, 302.0F);
    // The "5" is polled at x 302 and changes no level, because the edge test matches 300 exactly
    // and not everything beyond it. The two "4" keys then step back through 301 to 300.
    platform.type("5").type("4");
    EXPECT_EQ(inputWait(state, platform), GamePhase::SceneRedraw);
    platform.type("4");
    EXPECT_EQ(inputWait(state, platform), GamePhase::SceneRedraw);
    EXPECT_EQ(state.playerX, 300.0F);
    EXPECT_EQ(state.playerLevel, 8.0F);

    // The next empty poll takes the car to -11 on the next level, which LevelLoad wraps to 1.
    const float idleBefore = state.idleCount;
    EXPECT_EQ(inputWait(state, platform), GamePhase::LevelLoad);
    EXPECT_EQ(state.playerX, -11.0F);
    EXPECT_EQ(state.playerLevel, 9.0F);
    // The poll that changes the level is not counted as idle: the count stays at the 1 left by the
    // "5".
    EXPECT_EQ(state.idleCount, idleBefore);
    EXPECT_EQ(levelLoad(state, platform), GamePhase::SceneRedraw);
    EXPECT_EQ(state.playerLevel, 1.0F);
}

TEST(PlayerControlsTest, LeftEdgeAtMinus12EntersThePreviousLevelAt288) {
    ScriptedPlatform platform;
    // A car coming in over the right edge also lands on -11, so a single "4" from there reaches
    // the left edge at -12.
    GameState state = playerAt(-11, 50, 1);
    platform.type("4");
    EXPECT_EQ(inputWait(state, platform), GamePhase::SceneRedraw);
    EXPECT_EQ(state.playerX, -12.0F);
    EXPECT_EQ(state.playerLevel, 1.0F);

    EXPECT_EQ(inputWait(state, platform), GamePhase::LevelLoad);
    EXPECT_EQ(state.playerX, 288.0F);
    EXPECT_EQ(state.playerY, 50.0F);
    // inputWait only subtracts 1, so level 0 stands until levelLoad turns it into 8.
    EXPECT_EQ(state.playerLevel, 0.0F);
    EXPECT_EQ(levelLoad(state, platform), GamePhase::SceneRedraw);
    EXPECT_EQ(state.playerLevel, 8.0F);

    // Further left than -12 nothing happens until the car is back on -12.
    state = playerAt(-12, 50, 4);
    platform.type("4");
    EXPECT_EQ(inputWait(state, platform), GamePhase::SceneRedraw);
    // The "4" above left the car on -13, where the "x" is a poll without a move key and still
    // changes no level. The "6" then brings it back to -12, and the next empty poll takes it to
    // level 3.
    platform.type("x").type("6");
    EXPECT_EQ(inputWait(state, platform), GamePhase::SceneRedraw);
    EXPECT_EQ(state.playerX, -12.0F);
    EXPECT_EQ(state.playerLevel, 4.0F);
    EXPECT_EQ(inputWait(state, platform), GamePhase::LevelLoad);
    EXPECT_EQ(state.playerLevel, 3.0F);
}

TEST(PlayerControlsTest, IdleLimitCountsPollsSinceTheLastForcedRedraw) {
    ScriptedPlatform platform;
    GameState state = playerAt(100, 80, 2);
    platform.emptyPolls(20'000);
    EXPECT_EQ(inputWait(state, platform), GamePhase::SceneRedraw);
    EXPECT_EQ(platform.pollCount(), 20'000U);
    // Reaching the limit sets the count back to 0, so the next forced redraw needs another 20000
    // idle polls.
    EXPECT_EQ(state.idleCount, 0.0F);
    EXPECT_EQ(state.playerX, 100.0F);
    EXPECT_EQ(state.playerY, 80.0F);

    // 19999 idle polls, then "6": the key leaves the count alone, so one more empty poll forces
    // the next pass at once.
    platform.emptyPolls(19'999).type("6").emptyPolls(1);
    EXPECT_EQ(inputWait(state, platform), GamePhase::SceneRedraw);
    EXPECT_EQ(state.playerX, 101.0F);
    EXPECT_EQ(state.idleCount, 19'999.0F);
    EXPECT_EQ(inputWait(state, platform), GamePhase::SceneRedraw);
    EXPECT_EQ(state.idleCount, 0.0F);
    EXPECT_EQ(state.playerX, 101.0F);
    EXPECT_EQ(state.lastKey, "");
    // 20000 polls in the first call, 19999 plus the "6" in the second and 1 in the third.
    EXPECT_EQ(platform.pollCount(), 40'001U);
}

TEST(PlayerControlsTest, NothingStopsTheCarLeavingTheFrameUpwards) {
    ScriptedPlatform platform;
    platform.type("8", 100);
    GameState state = playerAt(40, 80, 1);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(inputWait(state, platform), GamePhase::SceneRedraw);
    }
    // 100 moves up from 80 give -20, with no clamp at 0 and no level change.
    EXPECT_EQ(state.playerY, -20.0F);
    EXPECT_EQ(state.playerX, 40.0F);
    EXPECT_EQ(state.playerLevel, 1.0F);
    EXPECT_EQ(state.idleCount, 0.0F);
}

}  // namespace
}  // namespace racer
