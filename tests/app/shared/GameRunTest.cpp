// The run modes every program shares: the clock each mode starts on, a recorded run that
// verifies, and the one-line refusals of bad replay and recording files.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <variant>

#include "app/shared/GameRun.h"
#include "platform/headless/ManualClockSource.h"
#include "platform/shared/RunControl.h"
#include "platform/shared/ThreadedPlatform.h"
#include "tests/replay/DamagedFiles.h"
#include "tests/replay/FormatNote.h"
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

// A text handed over a few bytes at a time, as the page hands a file over.
ReplayBytes piecesOf(std::string text) {
    return [text = std::move(text), at = std::size_t{0}]() mutable {
        const std::string_view piece = std::string_view(text).substr(at, 5);
        at += piece.size();
        return piece;
    };
}

TEST(RunClock, AReplayStartsAtOnceAndAPlayedRunOnTheNextCalendarSecond) {
    CountingCalendar source;
    source.processMs = 5000;
    source.secondOfDay = 3600;
    const GameClock replayed =
        runClock(ReplayMode{std::make_shared<const PackedReplay>(), "run.rpl", {}, {}, {}}, source);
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

    auto replay = readReplayPieces("memory", piecesOf(sink.text()));
    ASSERT_TRUE(std::holds_alternative<PackedReplay>(replay)) << std::get<std::string>(replay);
    // Checkpoints came from the run's observer: without them nothing would be verified.
    const ReplayOutcome outcome = verifyReplay(std::get<PackedReplay>(replay));
    EXPECT_TRUE(outcome.matched()) << describe(outcome);
    EXPECT_NE(sink.text().find("\np 0 "), std::string::npos) << sink.text();
}

TEST(VerifyReplayFile, AMatchingRunSaysWhatItVerified) {
    const std::string path = kRunsDir + "/selection-paging.rpl";
    const VerifiedFile verified = verifyReplayFile(path);
    EXPECT_TRUE(verified.matched) << verified.line;
    EXPECT_EQ(verified.line.rfind(path + ": verified ", 0), 0U) << verified.line;
}

// A replay to watch is read once: a FIFO holding a sound run opens as the file does.
TEST(OpenReplayFile, ReadsAFifoOnce) {
    const std::string path = kRunsDir + "/selection-paging.rpl";
    const std::string fifo = ::testing::TempDir() + "replay-fifo.rpl";
    std::filesystem::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string text = readText(path);
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << text; });
    auto opened = openReplayFile(fifo);
    writer.join();
    std::filesystem::remove(fifo);
    ASSERT_TRUE(std::holds_alternative<PackedReplay>(opened)) << std::get<std::string>(opened);
    EXPECT_EQ(describe(verifyReplay(std::get<PackedReplay>(opened))),
              "verified 33 passes and 8 keys; 1 key had no effect and no check covers it (a "
              "version 1 file)");
}

TEST(BadFiles, AreRefusedInOneLineNamingTheFile) {
    const std::string missing = ::testing::TempDir() + "no-such-replay.rpl";
    const auto notReplay = readReplayPieces("notes.txt", piecesOf("shopping list\n"));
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
    // A file to watch longer than one is held is refused before it is read (a sparse file
    // takes no room on the disk).
    const std::string huge = ::testing::TempDir() + "huge-replay.rpl";
    std::ofstream(huge) << "passage-racer replay 3\n";
    std::filesystem::resize_file(huge, kLargestWatchedReplay + 1);
    const auto tooLong = openReplayFile(huge);
    std::filesystem::remove(huge);
    ASSERT_TRUE(std::holds_alternative<std::string>(tooLong));
    EXPECT_EQ(std::get<std::string>(tooLong).rfind(huge + ": is too long to watch (", 0), 0U)
        << std::get<std::string>(tooLong);
    // Each as the format note's table tells it.
    for (const auto* line : {&notReplay, &unread, &tooLong}) {
        EXPECT_TRUE(testing::theNoteTells(std::get<std::string>(*line)))
            << std::get<std::string>(*line);
    }

    // A recording refuses a file that is there, and leaves it as it was.
    const std::string existing = ::testing::TempDir() + "kept-replay.rpl";
    std::ofstream(existing) << "kept\n";
    const auto refused = openRecordingFile(existing, FileSink::Existing::Refuse);
    ASSERT_TRUE(std::holds_alternative<std::string>(refused));
    EXPECT_EQ(std::get<std::string>(refused).rfind("cannot record into " + existing + ": ", 0), 0U)
        << std::get<std::string>(refused);
    EXPECT_EQ(readText(existing), "kept\n");
}

// A recording whose file is deleted while it runs (its folder removed, say) says so at its next
// write, rather than writing on into a file nobody can reach.
TEST(FileSink, TellsAFileDeletedWhileItRecords) {
    const std::string path = ::testing::TempDir() + "deleted-replay.rpl";
    std::filesystem::remove(path);
    auto opened = openRecordingFile(path, FileSink::Existing::Refuse);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<FileSink>>(opened))
        << std::get<std::string>(opened);
    FileSink& sink = *std::get<std::unique_ptr<FileSink>>(opened);
    EXPECT_FALSE(sink.write("passage-racer replay 2\n").has_value());
    std::filesystem::remove(path);
    const auto failed = sink.write("start 0\n");
    ASSERT_TRUE(failed.has_value());
    EXPECT_NE(failed->find("deleted"), std::string::npos) << *failed;
}

// Each damaged file, from a file: --verify's line, and a replay of it watched as fast as it goes
// (as the window and the page watch it) ends with the same line and fails the run alike.
class DamagedFileRun : public ::testing::TestWithParam<testing::DamagedFile> {};

TEST_P(DamagedFileRun, IsToldAlikeVerifiedAndWatched) {
    const testing::DamagedFile& file = GetParam();
    const std::string path = ::testing::TempDir() + "damaged-" + file.name + ".rpl";
    std::ofstream(path, std::ios::binary) << file.text;
    const VerifiedFile verified = verifyReplayFile(path);
    EXPECT_EQ(verified.matched, file.matched) << verified.line;
    EXPECT_NE(verified.line.find(file.says), std::string::npos) << verified.line;

    auto opened = openReplayFile(path);
    if (const auto* refused = std::get_if<std::string>(&opened)) {
        EXPECT_EQ(*refused, verified.line);
        return;
    }
    std::mutex mutex;
    std::condition_variable told;
    std::optional<std::string> endLine;
    bool endMatched = false;
    ViewerOptions options;
    options.speed = ReplaySpeed::unlimited();
    RunMode mode =
        ReplayMode{std::make_shared<const PackedReplay>(std::get<PackedReplay>(std::move(opened))),
                   path,
                   options,
                   {},
                   [&](const ReplayOutcome& outcome, const std::string& line) {
                       const std::lock_guard lock(mutex);
                       endLine = line;
                       endMatched = outcome.matched();
                       told.notify_all();
                   }};
    ManualClockSource source;
    RunControl control;
    ThreadedPlatform platform(runClock(mode, source), control);
    GameRun run(platform, std::move(mode));
    std::thread game([&run] { run.play(); });
    {
        std::unique_lock lock(mutex);
        told.wait(lock, [&] { return endLine.has_value(); });
    }
    control.requestStop();
    game.join();
    EXPECT_EQ(*endLine, verified.line);
    EXPECT_EQ(endMatched, file.matched);
    // A replay that departs is no success for the program, as --verify's exit says.
    EXPECT_EQ(run.finish().has_value(), !file.matched);
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedFileRun, ::testing::ValuesIn(testing::damagedFiles()),
                         [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace racer
