#pragma once

// Runs of the game recorded on the headless backend, and edits of their text for the tests.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "game/core/GameState.h"
#include "platform/headless/ScriptedPlatform.h"
#include "replay/format/ReplayFormat.h"
#include "tests/support/GoldenScript.h"

namespace racer::testing {

struct RecordedRun {
    std::string text;  // the replay file
    GameState state;   // as the run left it
    FramePixels frame;
};

// Plays the game on a scripted platform through a recorder until the script is used up, and
// returns the replay written, in format `version`.
RecordedRun recordScripted(const std::function<void(ScriptedPlatform&)>& script,
                           std::uint32_t timeOfDayMs = 10 * 3'600'000, std::uint32_t msPerPoll = 7,
                           int version = kReplayVersion);

// The committed run `file` of tests/replay/runs, read whole; a test fails when it does not read.
Replay committedRun(const std::string& file);

// The text with its checksum lines and its closing checksum made right again, as a recording
// of the edited run would have them (checksum lines placed anew after lines were taken out).
std::string resum(std::string_view text);

// Line `number` (1-based) without its line end.
std::string_view lineAt(std::string_view text, int number);
// The text with line `number` replaced by `line`.
std::string replaceLine(std::string_view text, int number, std::string_view line);
// The number of the `nth` (from 0) line that starts with `start`, or 0.
int findLine(std::string_view text, std::string_view start, int nth = 0);
// Line `number` with its field `field` (0 is the kind) changed by `change`.
std::string editField(std::string_view text, int number,
                      const std::function<std::string(const std::string&)>& change, int field);
// The last key line's key replaced, the checksums made right again.
std::string lastKeyBecomes(std::string_view text, std::string_view key);

}  // namespace racer::testing
