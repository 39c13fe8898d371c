#include "game/selection/RivalDraw.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>

#include "game/core/CarCatalogue.h"
#include "game/core/GameState.h"
#include "platform/headless/ScriptedPlatform.h"
#include "platform/shared/GameClock.h"
#include "platform/shared/NumberConversions.h"
#include "platform/shared/Random.h"

namespace racer {
namespace {

// The rival by roll (row) and player model (column 1..4), from the game's documentation.
constexpr std::array<std::array<int, 4>, 9> kDocumentedRivals{{
    {2, 3, 4, 1},
    {3, 4, 1, 2},
    {4, 3, 2, 1},
    {4, 1, 2, 3},
    {4, 3, 1, 2},
    {3, 4, 1, 2},
    {2, 1, 4, 3},
    {3, 4, 1, 2},
    {3, 4, 2, 1},
}};

// A time of day for each roll 0..8. RivalDraw makes the first draw of a run, so the roll
// follows from the clock reading alone: the times are found with the real clock arithmetic and
// generator, one clock step (1/18.2 s) apart, starting at 08:00.
const std::array<std::uint32_t, 9>& timesForEachRoll() {
    static const std::array<std::uint32_t, 9> times = [] {
        std::array<std::optional<std::uint32_t>, 9> found{};
        int missing = 9;
        for (std::uint32_t ms = 8 * 3'600'000; missing > 0 && ms < kMillisecondsPerDay; ms += 55) {
            RandomGenerator generator;
            generator.reseed(static_cast<double>(clockReadingAt(ms)));
            const auto roll = static_cast<std::size_t>(wholeBelow(generator.nextRandom(), 9));
            if (roll < found.size() && !found[roll]) {
                found[roll] = ms;
                --missing;
            }
        }
        std::array<std::uint32_t, 9> result{};
        for (std::size_t roll = 0; roll < result.size(); ++roll) {
            result[roll] = found[roll].value_or(0);
        }
        return result;
    }();
    return times;
}

GameState stateReadyToDraw(int playerModel) {
    GameState state;
    state.playerModel = static_cast<float>(playerModel);
    state.playerX = 10;
    state.playerY = 80;
    state.rivalX = 10;
    state.rivalY = 40;
    const CarModel& model = kCarCatalogue.at(static_cast<std::size_t>(playerModel - 1));
    state.playerBodyColor = static_cast<float>(model.bodyColor);
    state.playerCabinColor = static_cast<float>(model.cabinColor);
    state.playerGlassColor = static_cast<float>(model.glassColor);
    // One space, assigned by count: GCC 12 at -O3 reports a false overlap (-Wrestrict) when
    // this string is assigned the literal.
    state.lastKey.assign(1, ' ');
    return state;
}

struct Draw {
    int roll;
    int playerModel;
};

void PrintTo(const Draw& d, std::ostream* os) {
    *os << "roll " << d.roll << ", player model " << d.playerModel;
}

class RivalDrawTest : public ::testing::TestWithParam<Draw> {};

// The roll picks the table's cell; the rival takes its model's colours, both cars go to
// level 1, and nothing else of the state changes.
TEST_P(RivalDrawTest, PicksTheRivalOfTheRollAndPlayerModel) {
    const auto [roll, playerModel] = GetParam();
    const std::uint32_t time = timesForEachRoll()[static_cast<std::size_t>(roll)];
    ScriptedPlatform platform(time);
    GameState state = stateReadyToDraw(playerModel);

    EXPECT_EQ(rivalDraw(state, platform), GamePhase::LevelLoad);

    const int rival = kDocumentedRivals[static_cast<std::size_t>(roll)]
                                       [static_cast<std::size_t>(playerModel - 1)];
    const CarModel& rivalCar = kCarCatalogue.at(static_cast<std::size_t>(rival - 1));
    GameState expected = stateReadyToDraw(playerModel);
    expected.rivalRoll = static_cast<float>(roll);
    expected.rivalModel = static_cast<float>(rival);
    expected.rivalBodyColor = static_cast<float>(rivalCar.bodyColor);
    expected.rivalCabinColor = static_cast<float>(rivalCar.cabinColor);
    expected.rivalGlassColor = static_cast<float>(rivalCar.glassColor);
    expected.rivalLevel = 1;
    expected.playerLevel = 1;
    EXPECT_EQ(state, expected) << "time of day " << time << " ms";
    EXPECT_EQ(platform.pollCount(), 0u);
}

std::vector<Draw> everyRollAndModel() {
    std::vector<Draw> draws;
    for (int roll = 0; roll <= 8; ++roll) {
        for (int model = 1; model <= 4; ++model) {
            draws.push_back({roll, model});
        }
    }
    return draws;
}

INSTANTIATE_TEST_SUITE_P(EveryRollAndModel, RivalDrawTest, ::testing::ValuesIn(everyRollAndModel()),
                         [](const ::testing::TestParamInfo<Draw>& param) {
                             return "roll" + std::to_string(param.param.roll) + "_player" +
                                    std::to_string(param.param.playerModel);
                         });

TEST(RivalDrawSearchTest, EveryRollHasATimeOfDay) {
    for (int roll = 0; roll <= 8; ++roll) {
        const std::uint32_t time = timesForEachRoll()[static_cast<std::size_t>(roll)];
        ScriptedPlatform platform(time);
        GameState state = stateReadyToDraw(1);
        rivalDraw(state, platform);
        EXPECT_EQ(state.rivalRoll, static_cast<float>(roll)) << "time of day " << time << " ms";
    }
}

// Over all nine rolls the rival is never the player's model and each other model comes up at
// least twice, so every pairing can be met.
TEST(RivalDrawSearchTest, RivalIsNeverThePlayersModelAndEveryOtherComesUp) {
    for (int playerModel = 1; playerModel <= 4; ++playerModel) {
        std::map<float, int> rivals;
        for (int roll = 0; roll <= 8; ++roll) {
            ScriptedPlatform platform(timesForEachRoll()[static_cast<std::size_t>(roll)]);
            GameState state = stateReadyToDraw(playerModel);
            rivalDraw(state, platform);
            ++rivals[state.rivalModel];
        }
        EXPECT_EQ(rivals.count(static_cast<float>(playerModel)), 0u) << playerModel;
        EXPECT_EQ(rivals.size(), 3u) << playerModel;
        for (const auto& [rival, count] : rivals) {
            EXPECT_GE(rival, 1) << playerModel;
            EXPECT_LE(rival, 4) << playerModel;
            EXPECT_GE(count, 2) << "player " << playerModel << ", rival " << rival;
        }
    }
}

// The first draw of a run depends only on the clock reading and the player's model: two runs
// started at the same time of day agree, down to the generator state left for the race.
TEST(RivalDrawSearchTest, SameClockReadingAndModelGiveTheSameRival) {
    for (std::uint32_t time : {0u, 1'000u, 43'200'000u, 61'234'567u, 86'399'990u}) {
        for (int playerModel = 1; playerModel <= 4; ++playerModel) {
            ScriptedPlatform first(time);
            ScriptedPlatform second(time);
            ASSERT_EQ(first.readClock(), second.readClock());
            GameState a = stateReadyToDraw(playerModel);
            GameState b = stateReadyToDraw(playerModel);
            rivalDraw(a, first);
            rivalDraw(b, second);
            EXPECT_EQ(a, b) << time << " ms, player " << playerModel;
            EXPECT_EQ(first.random().state(), second.random().state());
        }
    }
}

}  // namespace
}  // namespace racer
