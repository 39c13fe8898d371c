// The recorder on its own: closed from another thread at any moment, it still leaves a whole
// replay of the calls it counted; a sink that fails is told once and never taken for success;
// and a replay in a window keeps the recorded pace, pauses included, whatever keys come in.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "game/GameLoop.h"
#include "game/core/GameState.h"
#include "platform/shared/GameClock.h"
#include "platform/shared/RunControl.h"
#include "platform/shared/ThreadedPlatform.h"
#include "replay/engine/ReplayEngine.h"
#include "replay/format/ReplayFormat.h"
#include "replay/format/ReplaySink.h"
#include "replay/recording/ReplayRecorder.h"
#include "replay/watching/ThreadedStage.h"
#include "tests/replay/RecordedRun.h"

namespace racer {
namespace {

struct Stopped {};

PhaseObserver observe(ReplayRecorder& recorder) {
    return [&recorder](GamePhase ran, GamePhase next, const GameState& state) {
        recorder.afterPhase(ran, next, state);
    };
}

// A game that never runs out of keys: it takes a model, then moves now and then, with idle
// polls between, until told to stop.
class EndlessGame {
  public:
    EndlessGame() : platform_(8 * 3'600'000) {
        platform_.setMillisecondsPerPoll(3);
        platform_.onPoll = [this](ScriptedPlatform& p) {
            if (stop_.load()) {
                throw Stopped{};
            }
            const std::uint64_t n = polls_.fetch_add(1);
            static constexpr std::array<std::string_view, 5> kKeys{" ", "6", "2", "6", "8"};
            if (n % 97 == 0) {
                p.keys().push(kKeys[n % kKeys.size()]);
            }
        };
    }

    ScriptedPlatform& platform() { return platform_; }
    [[nodiscard]] std::uint64_t polls() const { return polls_.load(); }
    void stop() { stop_.store(true); }

  private:
    ScriptedPlatform platform_;
    std::atomic<std::uint64_t> polls_{0};
    std::atomic<bool> stop_{false};
};

class RecorderFinish : public ::testing::TestWithParam<std::uint64_t> {};

// The window thread ends the program while the game thread plays: wherever that falls, the file
// is whole and replays every call it counts.
TEST_P(RecorderFinish, FromAnotherThreadLeavesAWholeReplay) {
    EndlessGame game;
    MemorySink sink;
    ReplayRecorder recorder(game.platform(), sink);
    std::thread thread([&] {
        GameState state;
        try {
            runGame(state, recorder, observe(recorder));
        } catch (const Stopped&) {
            // Told to stop, after the recording was finished.
        }
    });
    while (game.polls() < GetParam()) {
        std::this_thread::yield();
    }
    const std::optional<std::string> failure = recorder.finish();
    game.stop();
    thread.join();

    EXPECT_FALSE(failure);
    const auto result = parseReplay(sink.text());
    ASSERT_TRUE(std::holds_alternative<Replay>(result)) << std::get<ReplayFileError>(result).what;
    const Replay& replay = std::get<Replay>(result);
    ASSERT_TRUE(replay.totalCalls) << "no closing line";
    EXPECT_EQ(describe(verifyReplay(replay)).substr(0, 9), "verified ");
}

// Polls before the finish: none, a few on the selection page, well into the race.
INSTANTIATE_TEST_SUITE_P(AfterPolls, RecorderFinish, ::testing::Values(0, 50, 20'000, 300'000));

// A game that stays inside a poll (held by Pause, or stopped) is closed from the other thread
// at once, with the poll under way not counted, and goes on after it unrecorded.
TEST(RecorderFinishWhileHeld, ClosesAtOnceAndTheFileVerifies) {
    ScriptedPlatform platform(8 * 3'600'000);
    platform.setMillisecondsPerPoll(3);
    std::atomic<int> polls{0};
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    struct Done {};
    platform.onPoll = [&](ScriptedPlatform& p) {
        const int n = polls.fetch_add(1);
        if (n == 30) {
            p.keys().push("a");
        } else if (n == 40) {
            held.store(true);
            while (!release.load()) {
                std::this_thread::yield();
            }
        } else if (n == 60) {
            throw Done{};
        }
    };
    MemorySink sink;
    ReplayRecorder recorder(platform, sink);
    std::thread thread([&] {
        GameState state;
        try {
            runGame(state, recorder, observe(recorder));
        } catch (const Done&) {
            // The game went on after the recording closed.
        }
    });
    while (!held.load()) {
        std::this_thread::yield();
    }
    const std::optional<std::string> failure = recorder.finish();
    const std::string closed = sink.text();
    release.store(true);
    thread.join();

    EXPECT_FALSE(failure);
    EXPECT_EQ(sink.text(), closed) << "lines written after the closing line";
    const auto result = parseReplay(closed);
    ASSERT_TRUE(std::holds_alternative<Replay>(result)) << std::get<ReplayFileError>(result).what;
    const Replay& replay = std::get<Replay>(result);
    ASSERT_TRUE(replay.totalCalls) << "no closing line";
    // The key taken on the selection page before the hold is checked by the closing digest.
    EXPECT_EQ(describe(verifyReplay(replay)), "verified 1 pass and 1 key");
}

// A disk that fills up after so many bytes: what fits is written, then every write fails.
class FillingSink final : public ReplaySink {
  public:
    explicit FillingSink(std::size_t room) : room_(room) {}
    std::optional<std::string> write(std::string_view bytes) override {
        text_ += bytes.substr(0, room_ - text_.size());
        if (text_.size() == room_) {
            return std::string("No space left on device");
        }
        return std::nullopt;
    }
    [[nodiscard]] const std::string& text() const { return text_; }

  private:
    std::size_t room_;
    std::string text_;
};

TEST(ReplayRecorder, AFailedWriteIsToldOnceAndTheFileReplaysUpToIt) {
    FillingSink sink(20'000);
    ScriptedPlatform platform(10 * 3'600'000);
    platform.setMillisecondsPerPoll(7);
    testing::goldenScript(platform);
    platform.endRunWhenScriptEnds();
    ReplayRecorder recorder(platform, sink);
    std::vector<std::string> told;
    recorder.onFailure = [&told](const std::string& why) { told.push_back(why); };
    ASSERT_FALSE(recorder.failure()) << "the header alone fills no disk";
    GameState state;
    try {
        runGame(state, recorder, observe(recorder));
    } catch (const ScriptedPlatform::ScriptEnded&) {
        // The whole script ran: the game goes on when the recording fails.
    }

    EXPECT_EQ(told, std::vector<std::string>{"No space left on device"});
    EXPECT_EQ(recorder.finish(), "No space left on device");
    const auto result = parseReplay(sink.text());
    ASSERT_TRUE(std::holds_alternative<Replay>(result)) << std::get<ReplayFileError>(result).what;
    const ReplayOutcome outcome = verifyReplay(std::get<Replay>(result));
    EXPECT_EQ(outcome.kind, ReplayOutcome::Kind::CutShort) << describe(outcome);
    EXPECT_GT(outcome.passes, 0U);
}

// A replay on a game thread beside a "window" (this thread): the recorded waits and keys set
// its pace, paused time does not count, and keys pushed meanwhile never reach the game.
TEST(ThreadedStage, KeepsTheRecordedPaceAndIgnoresTheKeysTyped) {
    // A selection page and two page turns, 200 and 400 ms into the run.
    const testing::RecordedRun run = testing::recordScripted(
        [](ScriptedPlatform& p) { p.emptyPolls(200).type("6").emptyPolls(199).type("4"); },
        12 * 3'600'000, 1);
    const Replay replay = std::get<Replay>(parseReplay(run.text));
    const std::uint64_t recordedMs = replay.inputs.back().ms;
    ASSERT_GE(recordedMs, 400U);

    SystemClockSource clockSource;
    RunControl control;
    ThreadedPlatform platform(GameClock(clockSource, clockSource.processMilliseconds(), 0),
                              control);
    std::optional<ReplayOutcome> ended;
    // Before the stage reads the clock: its pace counts from its construction.
    const auto start = std::chrono::steady_clock::now();
    ThreadedStage stage(platform);
    ReplayCursor file(std::make_shared<const PackedReplay>(replay));
    ReplayEngine engine(file, stage);
    for (int i = 0; i < 15; ++i) {
        platform.keys().push("6");
    }
    constexpr auto kPause = std::chrono::milliseconds(300);
    control.pause();
    std::thread game([&] {
        while (!engine.ended()) {
            engine.runPhase(ReplayEngine::Drive::Paced);
        }
        ended = engine.outcome();
    });
    // The pause counts from where the game thread holds at its first poll, however long it
    // takes to get there.
    const auto holdingBy = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (control.holds() == 0 && std::chrono::steady_clock::now() < holdingBy) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(control.holds(), 1U);
    std::this_thread::sleep_for(kPause);
    control.resume();
    game.join();
    const auto took = std::chrono::steady_clock::now() - start;

    ASSERT_TRUE(ended);
    // The selection's checkpoint, written as the recording ended.
    EXPECT_EQ(describe(*ended), "verified 1 pass and 2 keys");
    // The recorded time and the whole pause, less the rounding of the clock's whole
    // milliseconds. Were paused time counted, the replay would catch it up and end about 300 ms
    // sooner.
    constexpr auto kClockRounding = std::chrono::milliseconds(3);
    EXPECT_GE(took, kPause + std::chrono::milliseconds(recordedMs) - kClockRounding);
}

// A pause mostly falls within a pass, where the stage holds the replay: a viewer is told as the
// hold begins, while the replay stands still, and again as it ends, so that its title can say so.
TEST(ThreadedStage, TellsAHoldWithinAPassAsItBeginsAndAsItEnds) {
    SystemClockSource clockSource;
    RunControl control;
    ThreadedPlatform platform(GameClock(clockSource, clockSource.processMilliseconds(), 0),
                              control);
    ThreadedStage stage(platform);
    std::atomic<int> told{0};
    std::atomic<bool> heldWhenFirstTold{false};
    stage.onHoldChange([&] {
        if (told.fetch_add(1) == 0) {
            heldWhenFirstTold = control.held();
        }
    });
    stage.poll();
    EXPECT_EQ(told.load(), 0) << "told of a hold with the game running";
    control.pause();
    std::thread game([&stage] { stage.poll(); });
    const auto by = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (told.load() == 0 && std::chrono::steady_clock::now() < by) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(told.load(), 1) << "not told as the hold began";
    EXPECT_TRUE(heldWhenFirstTold.load());
    control.resume();
    game.join();
    EXPECT_EQ(told.load(), 2) << "not told as the hold ended";
}

}  // namespace
}  // namespace racer
