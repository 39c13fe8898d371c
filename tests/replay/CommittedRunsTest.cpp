// The runs kept in tests/replay/runs/, recorded in a real window by tests/app/RecordTestRuns.cpp:
// each replays whole (CTest also verifies each through the program) and still shows what it
// was recorded for.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "game/core/GameState.h"
#include "replay/engine/ReplayEngine.h"
#include "replay/format/ReplayFormat.h"
#include "tests/support/SourceTree.h"

namespace racer {
namespace {

// What a run went through, phase by phase.
struct Seen {
    int selectionPages = 0;
    std::vector<float> levelsLoaded;
    float highestRivalLevel = 0;
    std::vector<float> playerXAfterInputWait;
    GameState last;
};

struct CommittedRun {
    std::string_view file;
    // "" when the run shows what it was recorded for, else what it lacks.
    std::string (*check)(const Replay& replay, const Seen& seen, const ReplayOutcome& outcome);
};

void PrintTo(const CommittedRun& r, std::ostream* os) {
    *os << r.file;
}

class CommittedRunTest : public ::testing::TestWithParam<CommittedRun> {};

TEST_P(CommittedRunTest, ReplaysWholeAndShowsWhatItWasRecordedFor) {
    const std::string path = testing::testRunsDir() + "/" + std::string(GetParam().file);
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "cannot read " << path;
    std::ostringstream text;
    text << in.rdbuf();
    const auto parsed = parseReplay(text.str());
    ASSERT_TRUE(std::holds_alternative<Replay>(parsed)) << std::get<ReplayFileError>(parsed).what;
    const Replay& replay = std::get<Replay>(parsed);

    Seen seen;
    const ReplayOutcome outcome =
        verifyReplay(replay, [&seen](GamePhase ran, GamePhase, const GameState& state) {
            if (ran == GamePhase::SelectionScreen) {
                ++seen.selectionPages;
            } else if (ran == GamePhase::LevelLoad) {
                seen.levelsLoaded.push_back(state.playerLevel);
            } else if (ran == GamePhase::InputWait) {
                seen.playerXAfterInputWait.push_back(state.playerX);
            }
            seen.highestRivalLevel = std::max(seen.highestRivalLevel, state.rivalLevel);
            seen.last = state;
        });

    ASSERT_EQ(outcome.kind, ReplayOutcome::Kind::Completed) << describe(outcome);
    EXPECT_EQ(GetParam().check(replay, seen, outcome), "");
}

// The countdown's three waits, from the input before the first to the last.
std::uint64_t countdownMs(const Replay& replay) {
    std::size_t first = 0;
    while (replay.inputs[first].kind != InputKind::Wait) {
        ++first;
    }
    return replay.inputs[first + 2].ms - replay.inputs[first - 1].ms;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CommittedRunTest,
    ::testing::Values(
        // file, what it shows
        CommittedRun{"selection-paging.rpl",
                     [](const Replay&, const Seen& seen, const ReplayOutcome&) {
                         // The first page, five turns ("4" " " "4" "6" "6" "6": the space is
                         // refused on the blank page), and model 2 taken.
                         return seen.selectionPages == 6 && seen.last.playerModel == 2
                                    ? std::string()
                                    : "pages " + std::to_string(seen.selectionPages) + ", model " +
                                          std::to_string(seen.last.playerModel);
                     }},
        CommittedRun{"countdown-cut-short.rpl",
                     [](const Replay& replay, const Seen& seen, const ReplayOutcome&) {
                         // The key that cut the countdown short waited for the race's first
                         // poll.
                         const std::uint64_t ms = countdownMs(replay);
                         return ms < 2'500 && !seen.playerXAfterInputWait.empty() &&
                                        seen.playerXAfterInputWait.front() == 11
                                    ? std::string()
                                    : "the countdown took " + std::to_string(ms) + " ms";
                     }},
        CommittedRun{"level-change-both-ways.rpl",
                     [](const Replay&, const Seen& seen, const ReplayOutcome&) {
                         return seen.levelsLoaded == std::vector<float>{1, 8, 1}
                                    ? std::string()
                                    : "levels loaded: " + std::to_string(seen.levelsLoaded.size());
                     }},
        CommittedRun{"idle-race-rival-level.rpl",
                     [](const Replay&, const Seen& seen, const ReplayOutcome& outcome) {
                         // Only the space that took the car: the race idled throughout.
                         return seen.highestRivalLevel >= 2 && outcome.keys == 1 &&
                                        seen.last.playerLevel == 1
                                    ? std::string()
                                    : "the rival reached level " +
                                          std::to_string(seen.highestRivalLevel);
                     }},
        // Version 2: what comes after the last phase that ended is checked by the closing line.
        CommittedRun{"countdown-ended.rpl",
                     [](const Replay& replay, const Seen&, const ReplayOutcome& outcome) {
                         // Ended with the "2" drawn: the race's pass stopped in its countdown,
                         // after its "3" was shown.
                         const ReplayCheckpoint& last = replay.checkpoints.back();
                         const auto waits = std::count_if(
                             replay.inputs.begin(), replay.inputs.end(),
                             [](const ReplayInput& i) { return i.kind == InputKind::Wait; });
                         return replay.version == 2 && last.pass == 1 && last.digestCount == 2 &&
                                        waits == 1 && outcome.allChecked()
                                    ? std::string()
                                    : "pass " + std::to_string(last.pass) + " with " +
                                          std::to_string(last.digestCount) + " phases, " +
                                          std::to_string(waits) + " waits";
                     }},
        CommittedRun{
            "keys-into-a-left-pass.rpl",
            [](const Replay& replay, const Seen& seen, const ReplayOutcome& outcome) {
                // A key that moves nothing, taken in the pass the run quit: its
                // InputWait never ended, so no checkpoint covers it.
                const ReplayInput& key =
                    *std::find_if(replay.inputs.rbegin(), replay.inputs.rend(),
                                  [](const ReplayInput& i) { return i.kind == InputKind::Key; });
                return replay.version == 2 && key.keyText() == "a" &&
                               key.line > replay.checkpoints[replay.checkpoints.size() - 2].line &&
                               seen.last.lastKey.empty() && outcome.allChecked()
                           ? std::string()
                           : "the last key " + std::string(key.keyText()) + " on line " +
                                 std::to_string(key.line);
            }}),
    [](const auto& test) {
        std::string name(test.param.file.substr(0, test.param.file.find('.')));
        std::erase(name, '-');
        return name;
    });

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot read " << path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The blocks of text between ``` lines after `heading` in the format's note.
std::vector<std::string> examplesAfter(const std::string& note, std::string_view heading) {
    std::vector<std::string> blocks;
    std::size_t at = note.find(heading);
    while (at != std::string::npos) {
        const std::size_t open = note.find("\n```\n", at);
        const std::size_t nextHeading = note.find("\n## ", at + 1);
        if (open == std::string::npos || open > nextHeading) {
            break;
        }
        const std::size_t close = note.find("```\n", open + 5);
        blocks.push_back(note.substr(open + 5, close - (open + 5)));
        at = close + 4;
    }
    return blocks;
}

// The examples of the format's note are committed runs, the first one's first lines and its
// last, the second whole, and the runs verify: the note shows what the program writes and reads.
TEST(FormatNote, ExamplesAreCommittedRunsThatVerify) {
    const std::string note = fileText(testing::sourcePath("docs/replay-format.md"));
    const std::string run = fileText(testing::testRunsDir() + "/countdown-cut-short.rpl");
    const std::vector<std::string> blocks = examplesAfter(note, "## An example");
    ASSERT_EQ(blocks.size(), 3U);
    EXPECT_TRUE(run.starts_with(blocks[0])) << blocks[0];
    EXPECT_TRUE(run.ends_with(blocks[1])) << blocks[1];
    const auto parsed = parseReplay(run);
    ASSERT_TRUE(std::holds_alternative<Replay>(parsed));
    EXPECT_EQ(describe(verifyReplay(std::get<Replay>(parsed))), "verified 62 passes and 3 keys");

    // The version 2 example is a committed run whole.
    const std::string two = fileText(testing::testRunsDir() + "/countdown-ended.rpl");
    EXPECT_EQ(blocks[2], two);
    const auto parsedTwo = parseReplay(blocks[2]);
    ASSERT_TRUE(std::holds_alternative<Replay>(parsedTwo));
    EXPECT_EQ(std::get<Replay>(parsedTwo).version, 2);
    EXPECT_EQ(describe(verifyReplay(std::get<Replay>(parsedTwo))), "verified 2 passes and 1 key");
}

// The replay fuzzer's seed of the current version is a sound recording of it, so that the fuzzer
// starts from what this program writes.
TEST(FuzzSeed, IsASoundRecordingOfTheCurrentVersion) {
    const auto parsed =
        parseReplay(fileText(testing::sourcePath("tests/fuzz/seeds/idle-race-version-3.rpl")));
    ASSERT_TRUE(std::holds_alternative<Replay>(parsed)) << std::get<ReplayFileError>(parsed).what;
    EXPECT_EQ(std::get<Replay>(parsed).version, kReplayVersion);
    EXPECT_TRUE(verifyReplay(std::get<Replay>(parsed)).allChecked());
}

}  // namespace
}  // namespace racer
