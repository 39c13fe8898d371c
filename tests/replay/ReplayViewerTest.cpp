// The replay viewer: seeking back and forth and stepping land on exactly what a replay from the
// start draws at that pass boundary; a run resumed from a kept boundary goes on bit for bit; the
// speed ladder, the pace, and the times and speeds an option gives.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "game/GameLoop.h"
#include "game/core/GameState.h"
#include "platform/headless/ScriptedPlatform.h"
#include "replay/engine/ReplayEngine.h"
#include "replay/format/ReplayFormat.h"
#include "replay/watching/ReplayTimeline.h"
#include "replay/watching/ReplayViewer.h"
#include "tests/replay/RecordedRun.h"

namespace racer {
namespace {

using testing::committedRun;

// What a plain replay from the start, by the replay engine alone, shows at a pass boundary.
struct Seen {
    FramePixels frame{};
    GameState state;
};

struct Reference {
    std::map<std::uint64_t, Seen> atBoundary;  // for the boundaries asked for
    std::uint64_t boundaries = 1;              // reached, the start included
    FramePixels lastFrame{};
    GameState lastState;
    ReplayOutcome outcome;
};

Reference replayFromStart(const Replay& replay, const std::set<std::uint64_t>& wanted) {
    HeadlessStage stage;
    ReplayCursor file(std::make_shared<const PackedReplay>(replay));
    ReplayEngine engine(file, stage);
    Reference reference;
    if (wanted.contains(0)) {
        stage.platform().frame().snapshot(reference.atBoundary[0].frame);
    }
    while (!engine.ended()) {
        engine.runPhase(ReplayEngine::Drive::Headless);
        if (engine.run().atBoundary) {
            const std::uint64_t boundary = reference.boundaries++;
            if (wanted.contains(boundary)) {
                Seen& seen = reference.atBoundary[boundary];
                stage.platform().frame().snapshot(seen.frame);
                seen.state = engine.state();
            }
        }
    }
    reference.outcome = engine.outcome();
    stage.platform().frame().snapshot(reference.lastFrame);
    reference.lastState = engine.state();
    return reference;
}

// The first pixel where two frames differ, or "" when they are the same.
std::string frameDifference(const FramePixels& expected, const Frame& actual) {
    const auto [ours, theirs] = std::ranges::mismatch(expected, actual.pixels());
    if (ours == expected.end()) {
        return "";
    }
    const auto at = static_cast<std::size_t>(ours - expected.begin());
    return "pixel (" + std::to_string(at % kFrameWidth) + ", " + std::to_string(at / kFrameWidth) +
           ") is " + std::to_string(*theirs) + ", not " + std::to_string(*ours);
}

struct RunCase {
    std::string_view file;
    std::uint64_t snapshotEveryMs;
};

void PrintTo(const RunCase& c, std::ostream* os) {
    *os << c.file << " kept every " << c.snapshotEveryMs << " ms";
}

class ViewerOnCommittedRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(ViewerOnCommittedRun, SeeksBackAndForthLandOnTheFrameAReplayFromTheStartDraws) {
    const Replay replay = committedRun(std::string(GetParam().file));
    const ReplayTimeline timeline{PackedReplay(replay)};
    const std::uint64_t last = timeline.boundaries() - 2;  // the last pass ends before the file
    ASSERT_GT(last, 4U);
    // Forward past what was kept, back, forward again within kept ground, to the start, and the
    // same boundary twice.
    const std::vector<std::uint64_t> targets{last / 2,     last / 4, last - 1, 1,
                                             last / 3,     last,     last / 3, 0,
                                             last / 5 + 1, last - 2, 2,        last / 2 + 1};
    const Reference reference =
        replayFromStart(replay, std::set<std::uint64_t>(targets.begin(), targets.end()));
    ASSERT_EQ(reference.outcome.kind, ReplayOutcome::Kind::Completed)
        << describe(reference.outcome);
    ASSERT_EQ(reference.boundaries, last + 1);

    HeadlessStage stage;
    ReplayViewer viewer(replay, stage, {.snapshotEveryMs = GetParam().snapshotEveryMs});
    for (const std::uint64_t target : targets) {
        SCOPED_TRACE("boundary " + std::to_string(target));
        viewer.seekToBoundary(target);
        ASSERT_FALSE(viewer.ended()) << describe(viewer.outcome());
        EXPECT_EQ(viewer.boundary(), target);
        EXPECT_TRUE(viewer.atBoundary());
        const Seen& seen = reference.atBoundary.at(target);
        EXPECT_EQ(frameDifference(seen.frame, viewer.frame()), "");
        EXPECT_TRUE(viewer.state() == seen.state);
        EXPECT_EQ(viewer.timeMs(), timeline.boundaryMs(target));
    }
    EXPECT_GT(viewer.snapshots(), 1U);

    viewer.seekToEnd();
    ASSERT_TRUE(viewer.ended());
    EXPECT_EQ(viewer.outcome().kind, ReplayOutcome::Kind::Completed) << describe(viewer.outcome());
    EXPECT_EQ(describe(viewer.outcome()), describe(reference.outcome));
    EXPECT_EQ(viewer.calls(), *replay.totalCalls);
    EXPECT_EQ(frameDifference(reference.lastFrame, viewer.frame()), "");
    EXPECT_TRUE(viewer.state() == reference.lastState);

    // Back from the end, and forward to it again.
    viewer.seekToBoundary(last / 2);
    EXPECT_FALSE(viewer.ended());
    EXPECT_EQ(frameDifference(reference.atBoundary.at(last / 2).frame, viewer.frame()), "");
    viewer.seekToEnd();
    EXPECT_EQ(frameDifference(reference.lastFrame, viewer.frame()), "");
}

TEST_P(ViewerOnCommittedRun, StepsOnePassAtATimeAndStandsStillAtTheEnd) {
    const Replay replay = committedRun(std::string(GetParam().file));
    const ReplayTimeline timeline{PackedReplay(replay)};
    const std::uint64_t last = timeline.boundaries() - 2;
    const std::set<std::uint64_t> wanted{last / 2, last / 2 + 1, last / 2 + 2, last};
    const Reference reference = replayFromStart(replay, wanted);

    HeadlessStage stage;
    ReplayViewer viewer(replay, stage, {.snapshotEveryMs = GetParam().snapshotEveryMs});
    viewer.seekToBoundary(last / 2);
    for (const std::uint64_t expected : {last / 2 + 1, last / 2 + 2}) {
        viewer.step();
        EXPECT_EQ(viewer.boundary(), expected);
        EXPECT_EQ(frameDifference(reference.atBoundary.at(expected).frame, viewer.frame()), "");
        EXPECT_TRUE(viewer.state() == reference.atBoundary.at(expected).state);
    }
    viewer.seekToBoundary(last);
    viewer.step();  // the last pass stops within itself: the step reaches the end
    ASSERT_TRUE(viewer.ended());
    const std::uint64_t calls = viewer.calls();
    viewer.step();
    viewer.seekBy(10'000);
    EXPECT_EQ(viewer.calls(), calls);
    EXPECT_EQ(frameDifference(reference.lastFrame, viewer.frame()), "");
}

// Kept at every boundary, each of them resumed in turn, from the last back to the start: every
// later checkpoint still matches and the run ends as the unbroken one does.
TEST_P(ViewerOnCommittedRun, ARunResumedFromAnyKeptBoundaryGoesOnBitForBit) {
    const Replay replay = committedRun(std::string(GetParam().file));
    const Reference reference = replayFromStart(replay, {});
    HeadlessStage stage;
    ReplayViewer viewer(
        replay, stage, {.snapshotEveryMs = 0, .mostKept = std::numeric_limits<std::size_t>::max()});
    viewer.seekToEnd();
    ASSERT_EQ(viewer.snapshots(), reference.boundaries);
    // Far enough apart to stay quick on the long runs, every one on the short.
    const std::uint64_t stride = std::max<std::uint64_t>(1, reference.boundaries / 5);
    for (std::uint64_t boundary = reference.boundaries - 1;;
         boundary -= std::min(boundary, stride)) {
        SCOPED_TRACE("resumed at boundary " + std::to_string(boundary));
        viewer.seekToBoundary(boundary);
        while (!viewer.ended()) {
            viewer.playPass(ReplayViewer::Drive::Headless);
        }
        EXPECT_EQ(describe(viewer.outcome()), describe(reference.outcome));
        EXPECT_EQ(frameDifference(reference.lastFrame, viewer.frame()), "");
        if (boundary == 0) {
            break;
        }
    }
}

TEST_P(ViewerOnCommittedRun, SeeksByTenSecondsToTheBoundaryOfThatTimeAndAtLeastOne) {
    const Replay replay = committedRun(std::string(GetParam().file));
    const ReplayTimeline timeline{PackedReplay(replay)};
    HeadlessStage stage;
    ReplayViewer viewer(replay, stage, {.snapshotEveryMs = GetParam().snapshotEveryMs});
    std::uint64_t before = viewer.boundary();
    while (!viewer.ended()) {
        const std::uint64_t from = viewer.timeMs();
        viewer.seekBy(10'000);
        if (viewer.ended()) {
            break;
        }
        EXPECT_EQ(viewer.boundary(), std::max(timeline.boundaryAt(from + 10'000), before + 1));
        before = viewer.boundary();
    }
    // From the end back: within the last pass's own boundary, ten seconds before it or less.
    const std::uint64_t endMs = viewer.timeMs();
    viewer.seekBy(-10'000);
    EXPECT_EQ(viewer.boundary(),
              std::min(timeline.boundaryAt(endMs > 10'000 ? endMs - 10'000 : 0), before));
    while (viewer.boundary() > 0) {
        const std::uint64_t from = viewer.boundary();
        const std::uint64_t fromMs = viewer.timeMs();
        viewer.seekBy(-10'000);
        EXPECT_EQ(viewer.boundary(),
                  std::min(timeline.boundaryAt(fromMs > 10'000 ? fromMs - 10'000 : 0), from - 1));
    }
    EXPECT_EQ(viewer.timeMs(), 0U);
}

INSTANTIATE_TEST_SUITE_P(Runs, ViewerOnCommittedRun,
                         ::testing::Values(
                             // file, recorded time between kept boundaries
                             RunCase{"selection-paging.rpl", 0},
                             RunCase{"countdown-cut-short.rpl", 1'000},
                             RunCase{"level-change-both-ways.rpl", 2'000},
                             RunCase{"idle-race-rival-level.rpl", 5'000}),
                         [](const auto& test) {
                             std::string name(test.param.file.substr(0, test.param.file.find('.')));
                             std::erase(name, '-');
                             return name;
                         });

// Kept often but few, the boundaries are thinned again and again as the replay runs, and a seek
// still lands on exactly what a replay from the start draws.
TEST(ReplayViewer, KeepsAtMostItsMostBoundariesAndStillLandsOnTheFrames) {
    const Replay replay = committedRun("idle-race-rival-level.rpl");
    const std::vector<std::uint64_t> targets{700, 3, 450, 880, 1};
    const Reference reference =
        replayFromStart(replay, std::set<std::uint64_t>(targets.begin(), targets.end()));
    HeadlessStage stage;
    ReplayViewer viewer(replay, stage, {.snapshotEveryMs = 100, .mostKept = 6});
    viewer.seekToEnd();
    EXPECT_LE(viewer.snapshots(), 6U);
    EXPECT_GE(viewer.snapshots(), 3U);
    for (const std::uint64_t target : targets) {
        SCOPED_TRACE("boundary " + std::to_string(target));
        viewer.seekToBoundary(target);
        EXPECT_EQ(frameDifference(reference.atBoundary.at(target).frame, viewer.frame()), "");
        EXPECT_TRUE(viewer.state() == reference.atBoundary.at(target).state);
    }
}

TEST(ReplayViewer, StopsWhereTheRunDepartsFromAChangedCheckpoint) {
    Replay replay = committedRun("level-change-both-ways.rpl");
    const ReplayCheckpoint& changed = replay.checkpoints.at(100);
    replay.digests.at(changed.firstDigest + 2) ^= 1;  // its Countdown
    HeadlessStage stage;
    ReplayViewer viewer(replay, stage);
    viewer.seekToBoundary(150);
    ASSERT_TRUE(viewer.ended());
    EXPECT_EQ(viewer.outcome().kind, ReplayOutcome::Kind::Departed);
    EXPECT_EQ(viewer.outcome().pass, 100U);
    EXPECT_EQ(viewer.outcome().phase, GamePhase::Countdown);
    EXPECT_EQ(viewer.outcome().line, changed.line);
    EXPECT_EQ(viewer.boundary(), 100U);
    // Before the departure it still seeks.
    viewer.seekToBoundary(50);
    EXPECT_FALSE(viewer.ended());
    EXPECT_EQ(viewer.boundary(), 50U);
}

// A key where the recording has a wait: the run departs at that poll, mid-phase, and the rest of
// the phase draws nothing and moves no state.
TEST(ReplayViewer, StopsAtTheCallThatMeetsAnInputOfAnotherKind) {
    Replay replay = committedRun("level-change-both-ways.rpl");
    const auto key = std::ranges::find_if(replay.inputs, [&](const ReplayInput& input) {
        return input.kind == InputKind::Key && input.line > replay.checkpoints.at(100).line;
    });
    ASSERT_NE(key, replay.inputs.end());
    key->kind = InputKind::Wait;
    HeadlessStage stage;
    ReplayViewer viewer(replay, stage);
    viewer.seekToEnd();
    ASSERT_TRUE(viewer.ended());
    EXPECT_EQ(viewer.outcome().kind, ReplayOutcome::Kind::Departed);
    EXPECT_EQ(viewer.outcome().phase, GamePhase::InputWait);
    EXPECT_EQ(viewer.outcome().line, key->line);
    EXPECT_EQ(viewer.calls(), key->call - 1);
    // The race's input wait draws nothing: the frame is the pass's own, as it stands at the
    // pass's end.
    const std::uint64_t passEnd = viewer.boundary() + 1;
    const Reference reference =
        replayFromStart(committedRun("level-change-both-ways.rpl"), {passEnd});
    const Seen& seen = reference.atBoundary.at(passEnd);
    EXPECT_EQ(frameDifference(seen.frame, viewer.frame()), "");
    // The key the recording holds was never taken: the run's latest poll found none.
    EXPECT_NE(seen.state.lastKey, "");
    EXPECT_EQ(viewer.state().lastKey, "");
}

// Played at its pace, the stage is asked to hold until each input's time, in order, and to show
// every poll; once ended, never again.
TEST(ReplayViewer, PacesThroughTheStageOnlyWhenPlayingAtItsPace) {
    class CountingStage final : public ReplayStage {
      public:
        PlatformCore& platform() override { return platform_; }
        void poll() override { ++polls; }
        void paceTo(std::uint64_t recordedMs) override { paced.push_back(recordedMs); }
        std::uint64_t polls = 0;
        std::vector<std::uint64_t> paced;

      private:
        ScriptedPlatform platform_;
    };
    const Replay replay = committedRun("countdown-cut-short.rpl");
    CountingStage stage;
    ReplayViewer viewer(replay, stage);
    viewer.seekToBoundary(10);
    EXPECT_EQ(stage.polls, 0U);
    EXPECT_TRUE(stage.paced.empty());
    const auto firstPaced = std::ranges::find_if(
        replay.inputs, [&](const ReplayInput& input) { return input.call > viewer.calls(); });
    while (!viewer.ended()) {
        viewer.playPass();
    }
    std::vector<std::uint64_t> expected;
    for (auto input = firstPaced; input != replay.inputs.end(); ++input) {
        expected.push_back(input->ms);
    }
    EXPECT_EQ(stage.paced, expected);
    EXPECT_GT(stage.polls, 0U);
    const std::uint64_t polls = stage.polls;
    viewer.playPass();
    viewer.step();
    EXPECT_EQ(stage.polls, polls);
}

TEST(ReplayViewer, PlaysAFileCutShortToItsLastLine) {
    Replay replay = committedRun("level-change-both-ways.rpl");
    replay.totalCalls.reset();
    const Reference reference = replayFromStart(replay, {});
    ASSERT_EQ(reference.outcome.kind, ReplayOutcome::Kind::CutShort);
    HeadlessStage stage;
    ReplayViewer viewer(replay, stage);
    viewer.seekToEnd();
    EXPECT_EQ(viewer.outcome().kind, ReplayOutcome::Kind::CutShort);
    EXPECT_EQ(viewer.outcome().passes, reference.outcome.passes);
    EXPECT_EQ(frameDifference(reference.lastFrame, viewer.frame()), "");
}

TEST(ReplayViewer, TakesTheBoundariesAViewerRunAheadKept) {
    const Replay replay = committedRun("level-change-both-ways.rpl");
    const Reference reference = replayFromStart(replay, {150});
    HeadlessStage aheadStage;
    ReplayViewer ahead(replay, aheadStage, {.snapshotEveryMs = 0});
    ahead.seekToEnd();
    HeadlessStage stage;
    ReplayViewer viewer(replay, stage, {.snapshotEveryMs = 0});
    viewer.seekToBoundary(20);
    const std::uint64_t calls = viewer.calls();
    viewer.takeKept(std::move(ahead));
    EXPECT_EQ(viewer.snapshots(), reference.boundaries);
    EXPECT_EQ(viewer.calls(), calls);  // where it stands is its own
    viewer.seekToBoundary(150);
    EXPECT_EQ(frameDifference(reference.atBoundary.at(150).frame, viewer.frame()), "");
    // Kept further already: nothing taken from a viewer that kept less.
    HeadlessStage behindStage;
    ReplayViewer behind(replay, behindStage);
    viewer.takeKept(std::move(behind));
    EXPECT_EQ(viewer.snapshots(), reference.boundaries);
}

TEST(ReplayTimeline, FindsTheLastBoundaryAtOrBeforeATime) {
    const Replay replay = committedRun("idle-race-rival-level.rpl");
    const ReplayTimeline timeline{PackedReplay(replay)};
    EXPECT_EQ(timeline.boundaries(), replay.checkpoints.size() + 1);
    EXPECT_EQ(timeline.boundaryAt(0), 0U);
    EXPECT_EQ(timeline.totalMs(), replay.inputs.back().ms);
    for (std::uint64_t b = 1; b < timeline.boundaries(); ++b) {
        ASSERT_LE(timeline.boundaryMs(b - 1), timeline.boundaryMs(b));
        const std::uint64_t at = timeline.boundaryAt(timeline.boundaryMs(b));
        // Boundaries at the same time: the last of them.
        EXPECT_GE(at, b);
        EXPECT_EQ(timeline.boundaryMs(at), timeline.boundaryMs(b));
        if (at + 1 < timeline.boundaries()) {
            EXPECT_GT(timeline.boundaryMs(at + 1), timeline.boundaryMs(b));
        }
    }
    EXPECT_EQ(timeline.boundaryAt(timeline.totalMs() + 60'000), timeline.boundaries() - 1);
}

TEST(ReplaySpeed, StepsFromAQuarterToSixteenByDoublingThenAsFastAsItCan) {
    std::vector<std::string> up;
    ReplaySpeed speed;
    for (int i = 0; i < 3; ++i) {
        speed = speed.slower();
    }
    for (int i = 0; i < 9; ++i) {
        up.push_back(speed.text());
        speed = speed.faster();
    }
    EXPECT_EQ(up, (std::vector<std::string>{"1/4x", "1/2x", "1x", "2x", "4x", "8x", "16x", "max",
                                            "max"}));
    EXPECT_TRUE(speed.isUnlimited());
    EXPECT_EQ(speed.factor(), 0.0);
    EXPECT_EQ(speed.slower().text(), "16x");
    EXPECT_EQ(speed.slower().factor(), 16.0);
    EXPECT_EQ(ReplaySpeed().factor(), 1.0);
    EXPECT_EQ(ReplaySpeed().slower().slower().factor(), 0.25);
}

TEST(ReplaySpeed, ParsesTheSpeedsOfTheLadderAndRefusesOthers) {
    struct Case {
        std::string_view text;
        std::string_view shown;  // "" when refused
    };
    // text, the speed shown, or "" for a refusal
    const std::vector<Case> cases{
        {"1/4", "1/4x"}, {"0.25", "1/4x"}, {"0.5x", "1/2x"}, {"1", "1x"}, {"2x", "2x"},
        {"16", "16x"},   {"16X", "16x"},   {"max", "max"},   {"32", ""},  {"3", ""},
        {"", ""},        {"fast", ""},     {"maxx", ""},     {"-1", ""},  {"1/8", ""},
    };
    for (const Case& c : cases) {
        const auto parsed = parseReplaySpeed(c.text);
        if (c.shown.empty()) {
            ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.text;
            EXPECT_NE(std::get<std::string>(parsed).find("1/4, 1/2, 1, 2, 4, 8, 16 and max"),
                      std::string::npos);
        } else {
            ASSERT_TRUE(std::holds_alternative<ReplaySpeed>(parsed)) << c.text;
            EXPECT_EQ(std::get<ReplaySpeed>(parsed).text(), c.shown) << c.text;
        }
    }
}

TEST(ReplayTime, ParsesSecondsAndMinutesWithSecondsAndSaysWhyOtherTextIsNone) {
    struct Case {
        std::string_view text;
        std::uint64_t ms;
        std::string_view why;  // part of the refusal, "" when taken
    };
    // text, milliseconds, or the reason it is refused
    const std::vector<Case> cases{
        {"75", 75'000, ""},
        {"1:15", 75'000, ""},
        {"0", 0, ""},
        {"0:00", 0, ""},
        {"10:00", 600'000, ""},
        {"125:59", 7'559'000, ""},
        {"", 0, "it is empty"},
        {"1:5", 0, "two digits"},
        {"1:75", 0, "up to 59"},
        {"1:", 0, "two digits"},
        {":15", 0, "minutes are not a whole number"},
        {"-5", 0, "seconds are not a whole number"},
        {"7.5", 0, "seconds are not a whole number"},
        {"1:15:00", 0, "two digits"},
        {"99999999999999999999", 0, "longer than any replay"},
    };
    for (const Case& c : cases) {
        const auto parsed = parseReplayTime(c.text);
        if (c.why.empty()) {
            ASSERT_TRUE(std::holds_alternative<std::uint64_t>(parsed)) << c.text;
            EXPECT_EQ(std::get<std::uint64_t>(parsed), c.ms) << c.text;
        } else {
            ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.text;
            EXPECT_NE(std::get<std::string>(parsed).find(c.why), std::string::npos)
                << std::get<std::string>(parsed);
        }
    }
    EXPECT_EQ(replayTimeText(75'999), "1:15");
    EXPECT_EQ(replayTimeText(605'000), "10:05");
}

TEST(ReplayPace, DueTimesFollowTheSpeedFromTheLastAnchor) {
    ReplayPace pace;
    pace.anchor(1'000, 0);
    EXPECT_EQ(pace.dueMs(500), 1'500U);
    pace.setSpeed(ReplaySpeed().faster().faster().faster(), 1'500, 500);  // 8x
    EXPECT_EQ(pace.dueMs(8'500), 2'500U);
    EXPECT_EQ(pace.dueMs(100), 1'500U);                            // behind the anchor: at once
    pace.setSpeed(ReplaySpeed().slower().slower(), 2'500, 8'500);  // 1/4x
    EXPECT_EQ(pace.dueMs(8'501), 2'504U);
    pace.setSpeed(ReplaySpeed::unlimited(), 3'000, 9'000);
    EXPECT_EQ(pace.dueMs(600'000), 3'000U);
}

}  // namespace
}  // namespace racer
