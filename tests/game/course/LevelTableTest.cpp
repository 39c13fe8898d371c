#include "game/course/LevelTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "game/core/GameState.h"
#include "platform/headless/ScriptedPlatform.h"

namespace racer {
namespace {

// The twelve scene-copy fields in segment order: top 1, bottom 1, ... top 6, bottom 6.
std::array<float, 12> sceneCopy(const GameState& s) {
    return {s.wallTop1, s.wallBottom1, s.wallTop2, s.wallBottom2, s.wallTop3, s.wallBottom3,
            s.wallTop4, s.wallBottom4, s.wallTop5, s.wallBottom5, s.wallTop6, s.wallBottom6};
}

// Rows of the table as the game's documentation gives them.
constexpr std::array<float, 12> kLevel1{24, 106, 44, 127, 66, 156, 44, 132, 25, 96, 13, 85};
constexpr std::array<float, 12> kLevel4{44, 90, 34, 87, 26, 89, 32, 97, 42, 176, 33, 165};
constexpr std::array<float, 12> kLevel8{34, 80, 44, 117, 26, 99, 22, 97, 12, 96, 33, 125};

struct Load {
    float entryLevel;  // playerLevel as LevelLoad finds it
    float loadedLevel;
    std::array<float, 12> walls;
};

void PrintTo(const Load& l, std::ostream* os) {
    *os << "playerLevel " << l.entryLevel << " loads level " << l.loadedLevel;
}

class LevelLoadTest : public ::testing::TestWithParam<Load> {};

// Leaving level 8 to the right gives 9, which loads level 1; leaving level 1 to the left gives
// 0, which loads level 8. Only playerLevel and the scene copy change.
TEST_P(LevelLoadTest, WrapsAndCopiesTheLevelsWalls) {
    const Load& load = GetParam();
    ScriptedPlatform platform;
    GameState state;
    state.playerModel = 3;
    state.playerX = -11;
    state.rivalLevel = 5;
    state.playerLevel = load.entryLevel;
    GameState expected = state;

    EXPECT_EQ(levelLoad(state, platform), GamePhase::SceneRedraw);

    EXPECT_EQ(state.playerLevel, load.loadedLevel);
    EXPECT_EQ(sceneCopy(state), load.walls);
    expected.playerLevel = load.loadedLevel;
    expected.wallTop1 = load.walls[0];
    expected.wallBottom1 = load.walls[1];
    expected.wallTop2 = load.walls[2];
    expected.wallBottom2 = load.walls[3];
    expected.wallTop3 = load.walls[4];
    expected.wallBottom3 = load.walls[5];
    expected.wallTop4 = load.walls[6];
    expected.wallBottom4 = load.walls[7];
    expected.wallTop5 = load.walls[8];
    expected.wallBottom5 = load.walls[9];
    expected.wallTop6 = load.walls[10];
    expected.wallBottom6 = load.walls[11];
    EXPECT_EQ(state, expected);
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelLoadTest,
                         ::testing::Values(Load{1, 1, kLevel1}, Load{4, 4, kLevel4},
                                           Load{8, 8, kLevel8}, Load{9, 1, kLevel1},
                                           Load{0, 8, kLevel8}));

TEST(LevelLoadTest, LoadingTheSameLevelAgainGivesTheSameWalls) {
    ScriptedPlatform platform;
    GameState state;
    state.playerLevel = 6;
    levelLoad(state, platform);
    const GameState once = state;
    levelLoad(state, platform);
    EXPECT_EQ(state, once);
    // Another level in between does not leave anything behind either.
    state.playerLevel = 2;
    levelLoad(state, platform);
    state.playerLevel = 6;
    levelLoad(state, platform);
    EXPECT_EQ(state, once);
}

TEST(LevelTableTest, GivesTheDocumentedOpeningOfEverySegment) {
    // Open rows of the passage, bottom - top - 1, by level (rows) and segment: a check on all
    // 96 values at once.
    constexpr std::array<std::array<int, 6>, 8> kOpenRows{{
        {81, 82, 89, 87, 70, 71},
        {61, 62, 40, 67, 50, 61},
        {71, 42, 89, 87, 25, 65},
        {45, 52, 62, 64, 133, 131},
        {141, 142, 79, 97, 70, 61},
        {88, 62, 80, 57, 60, 64},
        {72, 20, 49, 97, 35, 59},
        {45, 72, 72, 74, 83, 91},
    }};
    for (int level = 1; level <= kLevelCount; ++level) {
        const LevelRow& row = levelRow(level);
        for (std::size_t segment = 0; segment < row.size(); ++segment) {
            EXPECT_EQ(row[segment].bottom - row[segment].top - 1,
                      kOpenRows[static_cast<std::size_t>(level - 1)][segment])
                << "level " << level << ", segment " << segment + 1;
        }
    }
}

// Row 0 is never a wall, the bottom wall starts on the frame, and every passage is wide enough
// for the rival's steering band (top + 1 .. bottom - 11) never to be empty.
// The segments are 52, 52, 54, 54, 54 and 54 columns wide: each boundary column, the one left of
// it, and the columns off the frame.
TEST(LevelTableTest, ColumnsLieInTheDocumentedSegments) {
    struct Case {
        int column;
        int segment;
    };
    constexpr std::array<Case, 14> kCases{{{-5, 0},
                                           {0, 0},
                                           {51, 0},
                                           {52, 1},
                                           {103, 1},
                                           {104, 2},
                                           {157, 2},
                                           {158, 3},
                                           {211, 3},
                                           {212, 4},
                                           {265, 4},
                                           {266, 5},
                                           {319, 5},
                                           {400, 5}}};
    for (const Case& c : kCases) {
        EXPECT_EQ(segmentOfColumn(c.column), c.segment) << "column " << c.column;
    }
}

TEST(LevelTableTest, EveryEntryLeavesRoomForACar) {
    int narrowest = 199;
    for (int level = 1; level <= kLevelCount; ++level) {
        for (const WallSpan& span : levelRow(level)) {
            EXPECT_GE(span.top, 1) << "level " << level;
            EXPECT_LT(span.top, span.bottom) << "level " << level;
            EXPECT_LE(span.bottom, 199) << "level " << level;
            EXPECT_GE(span.bottom - span.top, 21) << "level " << level;
            narrowest = std::min(narrowest, span.bottom - span.top);
        }
    }
    EXPECT_EQ(narrowest, 21);
}

}  // namespace
}  // namespace racer
