// The run modes every program shares: the clock each mode starts on, a recorded run that
// verifies, and the one-line refusals of bad replay and recording files.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <variant>

#include "app/shared/GameRun.h"
#include "platform/headless/ManualClockSource.h"
#include "platform/shared/RunControl.h"
#include "platform/shared/ThreadedPlatform.h"
#include "tests/support/SourceTree.h"

namespace racer {
namespace {

const std::string kRunsDir = testing::testRunsDir();

// A calendar that ticks to the next second after a few readings, counting them.
class CountingCalendar final : public ManualClockSource {
  public:
    int calendarReads = 0;
    std::optional<std::int64_t> calendarSeconds() override { return ++calendarReads / 3; }
};

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(RunClock, AReplayStartsAtOnceAndAPlayedRunOnTheNextCalendarSecond) {
    CountingCalendar source;
    source.processMs = 5000;
    source.secondOfDay = 3600;
    const GameClock replayed = runClock(ReplayMode{Replay{}, "run.rpl", {}, {}, {}}, source);
    EXPECT_EQ(source.calendarReads, 0);
    EXPECT_EQ(replayed.startProcessMs(), 5000U);
    EXPECT_EQ(replayed.startTimeOfDayMs(), 0U);

    for (const RunMode& mode : {RunMode{PlayMode{}}, RunMode{RecordMode{}}}) {
        source.calendarReads = 0;
        const GameClock played = runClock(mode, source);
        EXPECT_GE(source.calendarReads, 2);
        EXPECT_EQ(played.startTimeOfDayMs(), 3'600'000U);
    }
}

TEST(GameRun, ARecordedRunStoppedAtItsFirstPollVerifies) {
    ManualClockSource source;
    source.calendar = std::nullopt;  // no calendar: no wait for the next second
    MemorySink sink;
    RunMode mode = RecordMode{&sink, "memory", {}};
    RunControl control;
    ThreadedPlatform platform(runClock(mode, source), control);
    GameRun run(platform, std::move(mode));
    ASSERT_FALSE(run.startError().has_value()) << *run.startError();
    EXPECT_EQ(run.viewerRequests(), nullptr);
    // Stopped before it starts, the game ends at its first poll or wait, after start-up.
    control.requestStop();
    std::thread game([&run] { run.play(); });
    game.join();
    EXPECT_FALSE(run.finish().has_value());

    auto replay = readReplayText("memory", sink.text());
    ASSERT_TRUE(std::holds_alternative<Replay>(replay)) << std::get<std::string>(replay);
    // Checkpoints came from the run's observer: without them nothing would be verified.
    const ReplayOutcome outcome = verifyReplay(ReplayQueue(std::get<Replay>(replay)));
    EXPECT_TRUE(outcome.matched()) << describe(outcome);
    EXPECT_NE(sink.text().find("\np 0 "), std::string::npos) << sink.text();
}

TEST(VerifyReplayFile, AMatchingRunSaysWhatItVerified) {
    const std::string path = kRunsDir + "/selection-paging.rpl";
    const VerifiedFile verified = verifyReplayFile(path);
    EXPECT_TRUE(verified.matched) << verified.line;
    EXPECT_EQ(verified.line.rfind(path + ": verified ", 0), 0U) << verified.line;
}

TEST(BadFiles, AreRefusedInOneLineNamingTheFile) {
    const std::string missing = ::testing::TempDir() + "no-such-replay.rpl";
    const auto notReplay = readReplayText("notes.txt", "shopping list\n");
    ASSERT_TRUE(std::holds_alternative<std::string>(notReplay));
    EXPECT_EQ(std::get<std::string>(notReplay).rfind("notes.txt: line 1: ", 0), 0U)
        << std::get<std::string>(notReplay);

    const auto unread = openReplayFile(missing);
    ASSERT_TRUE(std::holds_alternative<std::string>(unread));
    EXPECT_EQ(std::get<std::string>(unread).rfind(missing + ": cannot be read: ", 0), 0U)
        << std::get<std::string>(unread);
    const VerifiedFile unverified = verifyReplayFile(missing);
    EXPECT_FALSE(unverified.matched);
    EXPECT_EQ(unverified.line, std::get<std::string>(unread));

    // A recording refuses a file that is there, and leaves it as it was.
    const std::string existing = ::testing::TempDir() + "kept-replay.rpl";
    std::ofstream(existing) << "kept\n";
    const auto refused = openRecordingFile(existing, FileSink::Existing::Refuse);
    ASSERT_TRUE(std::holds_alternative<std::string>(refused));
    EXPECT_EQ(std::get<std::string>(refused).rfind("cannot record into " + existing + ": ", 0), 0U)
        << std::get<std::string>(refused);
    EXPECT_EQ(readText(existing), "kept\n");
}

}  // namespace
}  // namespace racer
