// Every damaged or forged file ends the same way whichever way it is replayed: verified as it
// is read, verified whole, played to its end as a window plays it, or sought to its end. One
// engine decides them all, so a viewer never calls verified what a verification refuses.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "replay/engine/ReplayEngine.h"
#include "replay/engine/ReplayQueue.h"
#include "replay/format/ReplayFormat.h"
#include "replay/watching/ReplayViewer.h"
#include "tests/replay/DamagedFiles.h"
#include "tests/replay/FormatNote.h"

namespace racer {
namespace {

using testing::DamagedFile;

std::string faultText(const ReplayFileError& error) {
    return "line " + std::to_string(error.line) + ": " + error.what;
}

// As --verify reads a file: in pieces, as the run goes.
std::string verifiedAsItGoes(std::string_view text) {
    std::size_t at = 0;
    ReplayQueue queue([text, &at]() -> std::string_view {
        const std::string_view piece = text.substr(at, 4096);
        at += piece.size();
        return piece;
    });
    return describe(verifyReplay(std::move(queue)));
}

class DamagedFiles : public ::testing::TestWithParam<DamagedFile> {};

TEST_P(DamagedFiles, EndTheSameWayWhicheverWayTheyAreReplayed) {
    const DamagedFile& file = GetParam();
    const std::string verified = verifiedAsItGoes(file.text);
    EXPECT_NE(verified.find(file.says), std::string::npos) << verified;
    if (!file.matched) {
        // The format note's table names every refusal.
        EXPECT_TRUE(testing::theNoteTells("run.rpl: " + verified)) << verified;
    }

    const auto parsed = parseReplay(file.text);
    if (const auto* error = std::get_if<ReplayFileError>(&parsed)) {
        // Refused as it is read: no viewer starts, and the line is the reader's.
        EXPECT_FALSE(file.matched);
        EXPECT_EQ(faultText(*error), verified);
        return;
    }
    const Replay& replay = std::get<Replay>(parsed);
    const ReplayOutcome whole = verifyReplay(replay);
    EXPECT_EQ(describe(whole), verified);
    EXPECT_EQ(whole.matched(), file.matched) << verified;

    // Played pass by pass, as a window plays at its fastest.
    HeadlessStage stage;
    ReplayViewer played(replay, stage);
    while (!played.ended()) {
        played.playPass(ReplayViewer::Drive::Headless);
    }
    EXPECT_EQ(describe(played.outcome()), verified);
    // Back to the start and on to the end again, the end is told alike.
    played.seekToStart();
    EXPECT_FALSE(played.ended());
    played.seekToEnd();
    ASSERT_TRUE(played.ended());
    EXPECT_EQ(describe(played.outcome()), verified);

    HeadlessStage otherStage;
    ReplayViewer sought(replay, otherStage);
    sought.seekToEnd();
    ASSERT_TRUE(sought.ended());
    EXPECT_EQ(describe(sought.outcome()), verified);
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedFiles, ::testing::ValuesIn(testing::damagedFiles()),
                         [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace racer
