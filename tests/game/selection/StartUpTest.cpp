#include "game/selection/StartUp.h"

#include <gtest/gtest.h>

#include "game/core/GameState.h"
#include "platform/headless/ScriptedPlatform.h"
#include "tests/support/FrameCompare.h"

namespace racer {
namespace {

using testing::blankFrame;
using testing::frameDifference;

TEST(StartUpTest, SetsTheStartValuesAndLeavesEverythingElseAtZero) {
    ScriptedPlatform platform;
    // Something on the frame beforehand, so that the screen mode is seen to clear it.
    platform.drawLine(0, 0, 319, 199, 12);
    platform.setTextColor(3);

    GameState state;
    EXPECT_EQ(startUp(state, platform), GamePhase::SelectionScreen);

    GameState expected;  // zeros and an empty lastKey
    expected.playerModel = 1;
    expected.playerX = 10;
    expected.playerY = 80;
    expected.rivalX = 10;
    expected.rivalY = 40;
    EXPECT_EQ(state, expected);
    EXPECT_TRUE(state.lastKey.empty());

    EXPECT_EQ(platform.fullScreenRequests(), 1);
    EXPECT_EQ(frameDifference(platform.frame().snapshot(), blankFrame()), "");
    EXPECT_EQ(platform.screen().textColor(), 15);
    EXPECT_EQ(platform.pollCount(), 0u);
}

}  // namespace
}  // namespace racer
