#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <ios>
#include <sstream>
#include <string>
#include <string_view>

#include "game/GameLoop.h"
#include "game/core/GameState.h"
#include "tests/support/ScriptedPlatform.h"

namespace racer {
namespace {

using racer::testing::ScriptedPlatform;

// Every numeric field of the game state, in record order (lastKey is hashed on its own).
constexpr std::array<float GameState::*, 55> kNumericFields{
    &GameState::playerModel,      &GameState::playerX,          &GameState::playerY,
    &GameState::rivalX,           &GameState::rivalY,           &GameState::playerBodyColor,
    &GameState::playerCabinColor, &GameState::playerGlassColor, &GameState::rivalRoll,
    &GameState::rivalModel,       &GameState::rivalBodyColor,   &GameState::rivalCabinColor,
    &GameState::rivalGlassColor,  &GameState::rivalLevel,       &GameState::playerLevel,
    &GameState::wallTop1,         &GameState::wallBottom1,      &GameState::wallTop2,
    &GameState::wallBottom2,      &GameState::wallTop3,         &GameState::wallBottom3,
    &GameState::wallTop4,         &GameState::wallBottom4,      &GameState::wallTop5,
    &GameState::wallBottom5,      &GameState::wallTop6,         &GameState::wallBottom6,
    &GameState::wallColumn,       &GameState::wallColor,        &GameState::countdownDone,
    &GameState::rivalBoost,       &GameState::boostTicks,       &GameState::boostRoll,
    &GameState::rivalPeriod,      &GameState::rivalPhase,       &GameState::rivalSteered,
    &GameState::lookAhead1,       &GameState::lookAhead2,       &GameState::lookAhead3,
    &GameState::lookAhead4,       &GameState::lookAhead5,       &GameState::lookAhead6,
    &GameState::rivalTop1,        &GameState::rivalBottom1,     &GameState::rivalTop2,
    &GameState::rivalBottom2,     &GameState::rivalTop3,        &GameState::rivalBottom3,
    &GameState::rivalTop4,        &GameState::rivalBottom4,     &GameState::rivalTop5,
    &GameState::rivalBottom5,     &GameState::rivalTop6,        &GameState::rivalBottom6,
    &GameState::idleCount,
};

// 64-bit FNV-1a.
class Fingerprint {
  public:
    void addByte(std::uint8_t byte) {
        hash_ ^= byte;
        hash_ *= 0x0000'0100'0000'01B3ULL;
    }
    void addWord(std::uint32_t word) {
        for (int shift = 0; shift < 32; shift += 8) {
            addByte(static_cast<std::uint8_t>(word >> shift));
        }
    }
    void addState(const GameState& state) {
        for (float GameState::*field : kNumericFields) {
            addWord(std::bit_cast<std::uint32_t>(state.*field));
        }
        addWord(static_cast<std::uint32_t>(state.lastKey.size()));
        for (const char c : state.lastKey) {
            addByte(static_cast<std::uint8_t>(c));
        }
    }
    void addFrame(const FramePixels& frame) {
        for (const std::uint8_t pixel : frame) {
            addByte(pixel);
        }
    }
    [[nodiscard]] std::uint64_t value() const { return hash_; }

  private:
    std::uint64_t hash_ = 0xCBF2'9CE4'8422'2325ULL;
};

// Generated once from this implementation, after the unit tests of the phases passed. A
// change of any rule the run passes through (a colour, a move, a count, a poll) changes it;
// regenerate only for a deliberate change of behaviour.
constexpr std::uint64_t kGoldenFingerprint = 0x0E90'B857'0686'3A05ULL;

TEST(GoldenRunTest, WholeRunMatchesItsFingerprint) {
    ScriptedPlatform platform(10 * 3'600'000 + 17'000);
    // The clock moves on with every poll, so the readings and with them the colours vary.
    platform.setMillisecondsPerPoll(7);

    // Selection: page to model 2, an ignored key, take it.
    platform.typeAll({"6", "x", " "});
    // Level 1 to 300 and across to level 2.
    platform.type("6", 290).emptyPolls(1);
    platform.type("8", 20).type("2", 5);
    // Past 300 and back, then a non-move key carries the car to level 3.
    platform.type("6", 313).type("4", 2).type("5");
    // Left across two edges and the wrap from level 1 to level 8.
    platform.type("4").emptyPolls(1);
    platform.type("4", 300).type(std::string_view("\0H", 2));
    platform.type("4", 300).emptyPolls(1);
    // A forced redraw, a few idle polls counted towards the next one, then more moves.
    platform.emptyPolls(20'100);
    platform.type("2", 50);
    platform.endRunWhenScriptEnds();

    GameState state;
    Fingerprint fingerprint;
    std::uint32_t generatorAtLastPoll = platform.random().state();
    std::uint64_t framesHashed = 0;
    // Every poll adds the state; the frame is added at the first poll after anything was drawn:
    // after a key (a page turn or a pass) or after the generator moved (every pass draws 320
    // times, so this catches level changes and forced redraws too).
    platform.onPoll = [&](ScriptedPlatform& p) {
        fingerprint.addState(state);
        const std::uint32_t generator = p.random().state();
        if (p.pollCount() == 1 || !state.lastKey.empty() || generator != generatorAtLastPoll) {
            fingerprint.addFrame(p.frame().snapshot());
            ++framesHashed;
        }
        generatorAtLastPoll = generator;
    };

    EXPECT_THROW(runGame(state, platform), ScriptedPlatform::ScriptEnded);
    fingerprint.addState(state);
    fingerprint.addFrame(platform.frame().snapshot());

    // What the script must have led to, for a readable failure before the fingerprint.
    EXPECT_EQ(state.playerModel, 2.0F);
    EXPECT_EQ(state.playerLevel, 8.0F);
    EXPECT_EQ(state.playerX, 288.0F);
    EXPECT_EQ(state.playerY, 115.0F);
    EXPECT_EQ(state.countdownDone, 1.0F);
    EXPECT_EQ(state.idleCount, 100.0F);
    EXPECT_GT(framesHashed, 1'250U);

    std::ostringstream hex;
    hex << "0x" << std::hex << std::uppercase << fingerprint.value();
    EXPECT_EQ(fingerprint.value(), kGoldenFingerprint) << "fingerprint " << hex.str();
}

}  // namespace
}  // namespace racer
