#include "game/course/SceneRedraw.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "game/core/CarCatalogue.h"
#include "game/core/GameState.h"
#include "game/course/LevelTable.h"
#include "game/race/PlayerControls.h"
#include "game/race/RivalDriver.h"
#include "platform/headless/ScriptedPlatform.h"
#include "platform/shared/GameClock.h"
#include "platform/shared/Random.h"
#include "tests/support/FrameCompare.h"

namespace racer {
namespace {

using racer::testing::blankFrame;
using racer::testing::frameDifference;
using racer::testing::paintCar;
using racer::testing::paintText;
using racer::testing::Pixel;

constexpr std::uint32_t kTenOClock = 10 * 3'600'000;

// The colours the sweep must give columns 319 down to 0 under one clock reading, worked out
// from the generator's rules apart from the sweep: a reseed before every column, one draw, the
// product with 47 rounded to single precision and then down.
struct ColumnColours {
    std::array<std::uint8_t, kFrameWidth> colour{};
    std::uint32_t finalState = 0;
};

ColumnColours expectedColours(std::uint32_t generatorState, float reading) {
    RandomGenerator generator;
    generator.setState(generatorState);
    ColumnColours out;
    for (int x = kFrameWidth - 1; x >= 0; --x) {
        generator.reseed(static_cast<double>(reading));
        const double product = static_cast<double>(generator.nextRandom()) * 47.0;
        out.colour[static_cast<std::size_t>(x)] =
            static_cast<std::uint8_t>(std::floor(static_cast<float>(product)));
    }
    out.finalState = generator.state();
    return out;
}

std::size_t at(int x, int y) {
    return static_cast<std::size_t>(y * kFrameWidth + x);
}

// Walls of `level` straight from the level table: rows 1..top and bottom..199 of every column.
void paintWalls(FramePixels& frame, int level, const ColumnColours& colours) {
    const LevelRow& row = kLevelTable[static_cast<std::size_t>(level - 1)];
    for (int x = 0; x < kFrameWidth; ++x) {
        const WallSpan span = row[static_cast<std::size_t>(segmentOfColumn(x))];
        const std::uint8_t colour = colours.colour[static_cast<std::size_t>(x)];
        for (int y = 1; y <= span.top; ++y) {
            frame[at(x, y)] = colour;
        }
        for (int y = span.bottom; y < kFrameHeight; ++y) {
            frame[at(x, y)] = colour;
        }
    }
}

struct Car {
    int model;
    int x;
    int y;
};

// The game state of a race screen on `level` with both cars set; the rival on `rivalLevel`.
GameState raceState(int level, Car player, Car rival, int rivalLevel) {
    GameState state;
    state.playerModel = static_cast<float>(player.model);
    state.playerX = static_cast<float>(player.x);
    state.playerY = static_cast<float>(player.y);
    state.rivalModel = static_cast<float>(rival.model);
    state.rivalX = static_cast<float>(rival.x);
    state.rivalY = static_cast<float>(rival.y);
    const CarModel& playerEntry = kCarCatalogue.at(static_cast<std::size_t>(player.model - 1));
    state.playerBodyColor = static_cast<float>(playerEntry.bodyColor);
    state.playerCabinColor = static_cast<float>(playerEntry.cabinColor);
    state.playerGlassColor = static_cast<float>(playerEntry.glassColor);
    const CarModel& rivalEntry = kCarCatalogue.at(static_cast<std::size_t>(rival.model - 1));
    state.rivalBodyColor = static_cast<float>(rivalEntry.bodyColor);
    state.rivalCabinColor = static_cast<float>(rivalEntry.cabinColor);
    state.rivalGlassColor = static_cast<float>(rivalEntry.glassColor);
    state.playerLevel = static_cast<float>(level);
    state.rivalLevel = static_cast<float>(rivalLevel);
    ScriptedPlatform unused;
    levelLoad(state, unused);
    return state;
}

void paintCatalogueCar(FramePixels& frame, Car car) {
    const CarModel& entry = kCarCatalogue.at(static_cast<std::size_t>(car.model - 1));
    paintCar(frame, Pixel{car.x, car.y}, car.model, static_cast<std::uint8_t>(entry.bodyColor),
             static_cast<std::uint8_t>(entry.cabinColor),
             static_cast<std::uint8_t>(entry.glassColor));
}

void drawScene(GameState& state, ScriptedPlatform& platform) {
    ASSERT_EQ(sceneRedraw(state, platform), GamePhase::WallSweep);
    ASSERT_EQ(wallSweep(state, platform), GamePhase::Countdown);
}

// The first generator state (low byte only; the sweep's reseeds replace the rest) for which
// `wanted` holds of the column colours under `reading`.
template <typename Predicate>
std::optional<std::uint32_t> findLowByte(float reading, Predicate wanted) {
    for (std::uint32_t low = 0; low < 256; ++low) {
        if (wanted(expectedColours(low, reading))) {
            return low;
        }
    }
    return std::nullopt;
}

// Model 2 is left out: the pixels of its sloping roof shift with the position (single-precision
// stepping), so the documented offsets hold only at some corners.
struct FrameCase {
    const char* name;
    int level;
    Car player;
    Car rival;
    int rivalLevel;
    std::uint32_t timeOfDayMs;
};

TEST(SceneRedrawTest, RaceFrameIsPixelExact) {
    const std::array<FrameCase, 4> cases{{
        // The player's car reaches into segment 1's top wall (rows 1..24); the rival overlaps it.
        {"level 1, rival over player", 1, {1, 20, 18}, {4, 26, 22}, 1, kTenOClock},
        {"level 1, rival elsewhere", 1, {1, 20, 18}, {4, 26, 22}, 2, kTenOClock + 7'000},
        // Across the segment 5/6 boundary into the bottom walls; the rival clipped at the corner.
        {"level 4, clipped rival", 4, {3, 258, 170}, {1, 310, 192}, 4, 43'200'000},
        {"level 7, player off the top left", 7, {4, -5, -3}, {3, 150, 60}, 7, 86'399'990},
    }};
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPlatform platform(c.timeOfDayMs);
        GameState state = raceState(c.level, c.player, c.rival, c.rivalLevel);
        const float reading = platform.readClock();
        // A low byte that gives the stop columns and their right-hand neighbours a visible
        // colour, so that a wall drawn one column off shows.
        const std::optional<std::uint32_t> low = findLowByte(reading, [](const ColumnColours& cc) {
            for (const int first : kSegmentFirstColumn) {
                if (cc.colour[static_cast<std::size_t>(first)] == 0 ||
                    (first > 0 && cc.colour[static_cast<std::size_t>(first - 1)] == 0)) {
                    return false;
                }
            }
            return true;
        });
        ASSERT_TRUE(low.has_value());
        platform.random().setState(0xABCD00u | *low);
        const ColumnColours colours = expectedColours(platform.random().state(), reading);

        drawScene(state, platform);

        FramePixels expected = blankFrame();
        paintCatalogueCar(expected, c.player);
        if (c.rivalLevel == c.level) {
            paintCatalogueCar(expected, c.rival);
        }
        paintWalls(expected, c.level, colours);
        EXPECT_EQ(frameDifference(platform.frame().snapshot(), expected), "");
        EXPECT_EQ(state.wallColumn, 0.0F);
        EXPECT_EQ(state.wallColor, static_cast<float>(colours.colour[0]));
        // Exactly 320 reseeded draws: one fewer or more leaves another state.
        EXPECT_EQ(platform.random().state(), colours.finalState);
    }
}

TEST(SceneRedrawTest, ColoursUnderOneReadingRepeatEvery256ColumnsAndUseAll47) {
    const std::array<std::uint32_t, 4> times{0, 1'000, 43'200'000, 86'399'990};
    const std::array<std::uint32_t, 3> lowBytes{0x00, 0x5A, 0xFF};
    for (const std::uint32_t time : times) {
        for (const std::uint32_t low : lowBytes) {
            SCOPED_TRACE("time " + std::to_string(time) + " low byte " + std::to_string(low));
            ScriptedPlatform platform(time);
            platform.random().setState(low);
            GameState state;  // no cars: model 0 draws nothing
            state.playerLevel = 1;
            state.rivalLevel = 2;
            levelLoad(state, platform);
            drawScene(state, platform);

            // Row 1 is a wall row in every column of every level.
            std::array<int, kFrameWidth> colour{};
            std::set<int> used;
            for (int x = 0; x < kFrameWidth; ++x) {
                colour[static_cast<std::size_t>(x)] = platform.frame().pixel(x, 1);
                used.insert(colour[static_cast<std::size_t>(x)]);
                EXPECT_EQ(platform.frame().pixel(x, 0), 0) << "row 0 painted at column " << x;
            }
            for (int x = 0; x < 64; ++x) {
                EXPECT_EQ(colour[static_cast<std::size_t>(x)],
                          colour[static_cast<std::size_t>(x + 256)])
                    << "column " << x;
            }
            EXPECT_EQ(used.size(), 47U);
            EXPECT_EQ(*used.rbegin(), 46);
            int blacks = 0;
            for (int x = 64; x < kFrameWidth; ++x) {
                blacks += colour[static_cast<std::size_t>(x)] == 0 ? 1 : 0;
            }
            EXPECT_GE(blacks, 3);
            EXPECT_LE(blacks, 6);
        }
    }
}

TEST(SceneRedrawTest, BlackWallColumnHidesTheCarInItsRows) {
    ScriptedPlatform platform(kTenOClock);
    const float reading = platform.readClock();
    // A colour-0 column among columns 10..40 (segment 1, top wall rows 1..24).
    int blackColumn = -1;
    const std::optional<std::uint32_t> low = findLowByte(reading, [&](const ColumnColours& cc) {
        for (int x = 10; x <= 40; ++x) {
            if (cc.colour[static_cast<std::size_t>(x)] == 0) {
                blackColumn = x;
                return true;
            }
        }
        return false;
    });
    ASSERT_TRUE(low.has_value());
    platform.random().setState(*low);
    // Model 1 at x - 3: offset 3 has the roof on row 0 and the body on rows 5..10, so the car
    // spans rows 16..26 and its column meets the wall on rows 16 and 21..24.
    GameState state = raceState(1, {1, blackColumn - 3, 16}, {4, 200, 100}, 2);
    drawScene(state, platform);

    const Frame& frame = platform.frame();
    for (const int y : {16, 21, 22, 23, 24}) {
        EXPECT_EQ(frame.pixel(blackColumn, y), 0) << "row " << y;
    }
    // Below the wall the car still shows in its body colour.
    EXPECT_EQ(frame.pixel(blackColumn, 25), 33);
    EXPECT_EQ(frame.pixel(blackColumn, 26), 33);
}

TEST(SceneRedrawTest, CountdownShowsThreeTwoOneOnceAndLeavesKeysQueued) {
    ScriptedPlatform platform(kTenOClock);
    GameState state = raceState(1, {1, 10, 80}, {4, 10, 40}, 1);
    drawScene(state, platform);
    const FramePixels scene = platform.frame().snapshot();

    std::vector<FramePixels> atWaits;
    platform.onWait = [&](ScriptedPlatform& p, double) {
        atWaits.push_back(p.frame().snapshot());
        // A key typed during the first second: the wait must leave it in the queue.
        if (atWaits.size() == 1) {
            p.keys().push("6");
        }
    };
    EXPECT_EQ(countdown(state, platform), GamePhase::BoostUpdate);

    EXPECT_EQ(platform.waits(), (std::vector<double>{1.0, 1.0, 1.0}));
    ASSERT_EQ(atWaits.size(), 3U);
    const std::array<const char*, 3> digits{"3", "2", "1"};
    for (std::size_t i = 0; i < digits.size(); ++i) {
        SCOPED_TRACE(digits[i]);
        // Each digit's whole cell over the finished scene, blanking the wall around it.
        FramePixels expected = scene;
        paintText(expected, 1, 1, digits[i], 15);
        EXPECT_EQ(frameDifference(atWaits[i], expected), "");
    }
    EXPECT_EQ(frameDifference(platform.frame().snapshot(), atWaits[2]), "");
    EXPECT_EQ(state.countdownDone, 1.0F);

    // Later passes go through without drawing or waiting.
    EXPECT_EQ(countdown(state, platform), GamePhase::BoostUpdate);
    EXPECT_EQ(platform.waits().size(), 3U);
    EXPECT_EQ(frameDifference(platform.frame().snapshot(), atWaits[2]), "");

    // The key typed during the countdown is the first that InputWait takes.
    boostUpdate(state, platform);
    rivalStep(state, platform);
    EXPECT_EQ(inputWait(state, platform), GamePhase::SceneRedraw);
    EXPECT_EQ(state.playerX, 11.0F);
    EXPECT_EQ(platform.pollCount(), 1U);
}

}  // namespace
}  // namespace racer
