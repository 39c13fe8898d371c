#pragma once

#include <array>
#include <string>
#include <string_view>

namespace racer {

// The one record of every game variable, owned by the game thread. Every number is a single
// that only ever holds small whole numbers, so all arithmetic on it is exact and every
// comparison is an exact one. Created with zeros and an empty lastKey; the start values that
// StartUp and the later phases give are part of the game's behaviour.
struct GameState {
    float playerModel = 0;  // 1..4; 0 and 5 are the blank selection pages
    float playerX = 0;      // top-left corner of the player's car
    float playerY = 0;
    float rivalX = 0;  // top-left corner of the rival's car
    float rivalY = 0;
    float playerBodyColor = 0;
    float playerCabinColor = 0;
    float playerGlassColor = 0;
    std::string lastKey;  // what the latest pollKey returned
    float rivalRoll = 0;  // 0..8, picks the rival's model with playerModel
    float rivalModel = 0;
    float rivalBodyColor = 0;
    float rivalCabinColor = 0;
    float rivalGlassColor = 0;
    float rivalLevel = 0;
    float playerLevel = 0;
    // The scene's copy of the level table for playerLevel: last row of each top wall, first
    // row of each bottom wall, segments 1..6 from the left.
    float wallTop1 = 0;
    float wallBottom1 = 0;
    float wallTop2 = 0;
    float wallBottom2 = 0;
    float wallTop3 = 0;
    float wallBottom3 = 0;
    float wallTop4 = 0;
    float wallBottom4 = 0;
    float wallTop5 = 0;
    float wallBottom5 = 0;
    float wallTop6 = 0;
    float wallBottom6 = 0;
    float wallColumn = 0;  // column the wall sweep is drawing
    float wallColor = 0;   // colour of that column, 0..46
    float countdownDone = 0;
    float rivalBoost = 0;    // 1 during a fast spell
    float boostTicks = 0;    // passes counted in the fast spell
    float boostRoll = 0;     // latest draw 0..199 that may start a spell
    float rivalPeriod = 0;   // passes per rival move: 3, or 1 in a fast spell
    float rivalPhase = 0;    // pass counter compared with rivalPeriod
    float rivalSteered = 0;  // 1 when the rival's latest move steered
    float lookAhead1 = 0;    // the rival's steering boundaries
    float lookAhead2 = 0;
    float lookAhead3 = 0;
    float lookAhead4 = 0;
    float lookAhead5 = 0;
    float lookAhead6 = 0;
    // The rival's own copy of the level table for rivalLevel.
    float rivalTop1 = 0;
    float rivalBottom1 = 0;
    float rivalTop2 = 0;
    float rivalBottom2 = 0;
    float rivalTop3 = 0;
    float rivalBottom3 = 0;
    float rivalTop4 = 0;
    float rivalBottom4 = 0;
    float rivalTop5 = 0;
    float rivalBottom5 = 0;
    float rivalTop6 = 0;
    float rivalBottom6 = 0;
    float idleCount = 0;  // polls without a move key towards the forced redraw

    bool operator==(const GameState&) const = default;
};

// One number of the record by name, for tools that walk the whole record: the golden run's
// trace, the fuzz target's checks.
struct GameStateNumber {
    std::string_view name;
    float GameState::*member;
};

// Every number of GameState, in record order; lastKey, the one string, is not among them.
// A field added to the record belongs here too.
inline constexpr std::array<GameStateNumber, 55> kGameStateNumbers{{
    {"playerModel", &GameState::playerModel},
    {"playerX", &GameState::playerX},
    {"playerY", &GameState::playerY},
    {"rivalX", &GameState::rivalX},
    {"rivalY", &GameState::rivalY},
    {"playerBodyColor", &GameState::playerBodyColor},
    {"playerCabinColor", &GameState::playerCabinColor},
    {"playerGlassColor", &GameState::playerGlassColor},
    {"rivalRoll", &GameState::rivalRoll},
    {"rivalModel", &GameState::rivalModel},
    {"rivalBodyColor", &GameState::rivalBodyColor},
    {"rivalCabinColor", &GameState::rivalCabinColor},
    {"rivalGlassColor", &GameState::rivalGlassColor},
    {"rivalLevel", &GameState::rivalLevel},
    {"playerLevel", &GameState::playerLevel},
    {"wallTop1", &GameState::wallTop1},
    {"wallBottom1", &GameState::wallBottom1},
    {"wallTop2", &GameState::wallTop2},
    {"wallBottom2", &GameState::wallBottom2},
    {"wallTop3", &GameState::wallTop3},
    {"wallBottom3", &GameState::wallBottom3},
    {"wallTop4", &GameState::wallTop4},
    {"wallBottom4", &GameState::wallBottom4},
    {"wallTop5", &GameState::wallTop5},
    {"wallBottom5", &GameState::wallBottom5},
    {"wallTop6", &GameState::wallTop6},
    {"wallBottom6", &GameState::wallBottom6},
    {"wallColumn", &GameState::wallColumn},
    {"wallColor", &GameState::wallColor},
    {"countdownDone", &GameState::countdownDone},
    {"rivalBoost", &GameState::rivalBoost},
    {"boostTicks", &GameState::boostTicks},
    {"boostRoll", &GameState::boostRoll},
    {"rivalPeriod", &GameState::rivalPeriod},
    {"rivalPhase", &GameState::rivalPhase},
    {"rivalSteered", &GameState::rivalSteered},
    {"lookAhead1", &GameState::lookAhead1},
    {"lookAhead2", &GameState::lookAhead2},
    {"lookAhead3", &GameState::lookAhead3},
    {"lookAhead4", &GameState::lookAhead4},
    {"lookAhead5", &GameState::lookAhead5},
    {"lookAhead6", &GameState::lookAhead6},
    {"rivalTop1", &GameState::rivalTop1},
    {"rivalBottom1", &GameState::rivalBottom1},
    {"rivalTop2", &GameState::rivalTop2},
    {"rivalBottom2", &GameState::rivalBottom2},
    {"rivalTop3", &GameState::rivalTop3},
    {"rivalBottom3", &GameState::rivalBottom3},
    {"rivalTop4", &GameState::rivalTop4},
    {"rivalBottom4", &GameState::rivalBottom4},
    {"rivalTop5", &GameState::rivalTop5},
    {"rivalBottom5", &GameState::rivalBottom5},
    {"rivalTop6", &GameState::rivalTop6},
    {"rivalBottom6", &GameState::rivalBottom6},
    {"idleCount", &GameState::idleCount},
}};

}  // namespace racer
