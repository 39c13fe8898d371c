#pragma once

#include <string>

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

}  // namespace racer
