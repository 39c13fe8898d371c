/*
 * Maps a phase value to fixed text through one switch, with no state read or changed.
 */
#include "game/GamePhase.h"

namespace racer {

// Each view refers to a string literal, so it stays valid for the whole run.
std::string_view phaseName(GamePhase phase) {
    switch (phase) {
        case GamePhase::StartUp:
            return "StartUp";
        case GamePhase::SelectionScreen:
            return "SelectionScreen";
        case GamePhase::RivalDraw:
            return "RivalDraw";
        case GamePhase::LevelLoad:
            return "LevelLoad";
        case GamePhase::SceneRedraw:
            return "SceneRedraw";
        case GamePhase::WallSweep:
            return "WallSweep";
        case GamePhase::Countdown:
            return "Countdown";
        case GamePhase::BoostUpdate:
            return "BoostUpdate";
        case GamePhase::RivalStep:
            return "RivalStep";
        case GamePhase::InputWait:
            return "InputWait";
    }
    // Reached only by a value outside the enumerators, such as a cast 10; without a default label,
    // compilers can warn about a phase lacking its case.
    return "?";
}

}  // namespace racer
