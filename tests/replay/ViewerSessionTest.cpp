// A replay watched through a viewer session on a game thread, with this thread as the window:
// what it tells of where it stands and of its end, and the frames it hands over, which are the
// frames a headless viewer draws at the same pass wherever steps and seeks take it; and the
// requests a window posts from its own thread, carried out in order.

#include "replay/watching/ViewerSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <variant>
#include <vector>

#include "platform/shared/KeyRouter.h"
#include "replay/engine/ReplayEngine.h"
#include "replay/watching/ReplayTimeline.h"
#include "replay/watching/ReplayViewer.h"
#include "tests/replay/RecordedRun.h"

namespace racer {
namespace {

using testing::committedRun;

class NoEffects final : public KeyEffects {
  public:
    void cycleDisplayMode() override {}
    void endProgram() override {}
};

// A clock that stands still until the test moves it, read on the game thread.
class StillClock final : public ClockSource {
  public:
    void advance(std::uint32_t ms) { ms_.fetch_add(ms, std::memory_order_relaxed); }
    std::uint32_t processMilliseconds() override {
        reads_.fetch_add(1, std::memory_order_relaxed);
        return ms_.load(std::memory_order_relaxed);
    }
    // Whether the clock was read again within two minutes (only a hang takes that long).
    bool awaitNextRead() {
        const std::uint64_t seen = reads_.load(std::memory_order_relaxed);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (reads_.load(std::memory_order_relaxed) == seen) {
            if (std::chrono::steady_clock::now() > giveUp) {
                return false;
            }
            std::this_thread::yield();
        }
        return true;
    }
    std::optional<std::int64_t> calendarSeconds() override { return 0; }
    std::optional<std::uint32_t> localSecondOfDay(std::int64_t /*calendarSeconds*/) override {
        return 0;
    }

  private:
    std::atomic<std::uint32_t> ms_{0};
    std::atomic<std::uint64_t> reads_{0};
};

// A session on a clock that moves only when told, on a game thread of its own, with the statuses it
// told kept in order; the window's side through a key router, as a backend has it.
class WatchedReplay {
  public:
    WatchedReplay(Replay replay, ReplaySpeed speed, bool lookAhead = false)
        : platform_(GameClock(clock_, 0, 0), control_),
          session_(
              std::make_shared<const PackedReplay>(replay), "run.rpl", platform_,
              ViewerOptions{speed, 0, lookAhead},
              [this](const ViewerStatus& status) {
                  const std::lock_guard lock(mutex_);
                  told_.push_back(status);
                  changed_.notify_all();
              },
              [this](const ReplayOutcome& /*outcome*/, const std::string& /*line*/) {
                  const std::lock_guard lock(mutex_);
                  ++ends_;
              }),
          link_(platform_.windowLink()),
          router_(link_.keys, control_, effects_) {
        router_.setViewer(&session_.requests());
        game_ = std::thread([this] {
            try {
                session_.run();
            } catch (const ThreadedPlatform::Stopped&) {
                // The test is over.
            }
        });
    }
    WatchedReplay(const WatchedReplay&) = delete;
    WatchedReplay& operator=(const WatchedReplay&) = delete;
    ~WatchedReplay() {
        control_.requestStop();
        game_.join();
    }

    // The first status told from the `from`th on that `test` accepts, and its place; fails
    // the test after two minutes, which only a hang takes (a thread sanitizer's build runs a
    // replay some ten times slower).
    std::pair<ViewerStatus, std::size_t> awaitStatus(
        const std::function<bool(const ViewerStatus&)>& test, std::size_t from = 0) {
        std::unique_lock lock(mutex_);
        std::size_t seen = from;
        const bool found = changed_.wait_for(lock, std::chrono::minutes(2), [&] {
            for (; seen < told_.size(); ++seen) {
                if (test(told_[seen])) {
                    return true;
                }
            }
            return false;
        });
        EXPECT_TRUE(found) << "no such status among the " << told_.size() << " told, the last "
                           << (told_.empty() ? "" : viewerStatusText(told_.back()));
        return found ? std::pair{told_[seen], seen + 1} : std::pair{ViewerStatus{}, seen};
    }

    // The statuses told from the `from`th up to (not including) the `to`th.
    std::vector<ViewerStatus> toldBetween(std::size_t from, std::size_t to) {
        const std::lock_guard lock(mutex_);
        return {told_.begin() + static_cast<std::ptrdiff_t>(from),
                told_.begin() + static_cast<std::ptrdiff_t>(std::min(to, told_.size()))};
    }

    // At the recorded pace on the still clock the replay waits within its first pass, where
    // alone it reads the clock once it has told where it starts: paused there, what it told
    // playing and paused, and the place after them.
    struct PausedInAPass {
        ViewerStatus playing;
        ViewerStatus paused;
        std::size_t next = 0;
    };
    PausedInAPass pauseWithinTheFirstPass() {
        const auto [playing, first] = awaitStatus([](const ViewerStatus& s) { return !s.paused; });
        EXPECT_TRUE(clock_.awaitNextRead()) << "it never paced its first pass";
        router_.togglePause();
        const auto [paused, next] =
            awaitStatus([](const ViewerStatus& s) { return s.paused; }, first);
        return {playing, paused, next};
    }

    KeyRouter& router() { return router_; }
    // How often the end was told.
    int ends() {
        const std::lock_guard lock(mutex_);
        return ends_;
    }
    RunControl& control() { return control_; }
    StillClock& clock() { return clock_; }
    // The newest frame handed to the window.
    const FramePixels& shown() { return link_.frames.latest(); }

  private:
    StillClock clock_;
    RunControl control_;
    ThreadedPlatform platform_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<ViewerStatus> told_;
    int ends_ = 0;
    ViewerSession session_;
    WindowLink link_;
    NoEffects effects_;
    KeyRouter router_;
    std::thread game_;
};

// As fast as it can the window is shown a frame now and then, by the clock; the end is always
// shown, the first time and again after the replay is watched from its start once more.
TEST(ViewerSession, ShowsTheLastFrameAtEveryEnd) {
    const Replay replay = committedRun("level-change-both-ways.rpl");
    FramePixels last{};
    ASSERT_TRUE(verifyReplay(replay, {}, &last).matched());
    WatchedReplay watched(replay, ReplaySpeed::unlimited());

    auto [ended, next] = watched.awaitStatus([](const ViewerStatus& s) { return s.ended; });
    EXPECT_EQ(ended.endLine, "run.rpl: verified 221 passes and 35 keys");
    EXPECT_EQ(ended.pass, 220U);
    EXPECT_TRUE(ended.matched);
    EXPECT_TRUE(watched.shown() == last) << "the first end";

    watched.router().request({ViewerRequest::Kind::Start});
    std::tie(std::ignore, next) =
        watched.awaitStatus([](const ViewerStatus& s) { return !s.ended && s.pass == 0; }, next);
    std::tie(ended, next) =
        watched.awaitStatus([](const ViewerStatus& s) { return s.ended; }, next);
    EXPECT_EQ(ended.pass, 220U);
    EXPECT_TRUE(watched.shown() == last) << "the end reached again";
    EXPECT_EQ(watched.ends(), 1) << "the end is told once";
}

// At the recorded pace on a clock that stands still the replay waits within its first pass for
// time to pass; paused there, it says so at once, and resumed, says that too.
TEST(ViewerSession, TellsAPauseWithinAPass) {
    WatchedReplay watched(committedRun("level-change-both-ways.rpl"), ReplaySpeed{});
    const auto [playing, paused, next] = watched.pauseWithinTheFirstPass();
    EXPECT_FALSE(playing.ended);
    EXPECT_TRUE(paused.paused);
    EXPECT_FALSE(paused.ended);
    watched.router().togglePause();
    watched.awaitStatus([](const ViewerStatus& s) { return !s.paused; }, next);
}

// Paused within a pass, a seek finishes that pass before it goes where it was asked; only where
// it lands is told, and the seek's way meanwhile, also when the pause was told long before (the
// time and pass are told at most every 100 ms, which must not let the hurried pass's end through).
TEST(ViewerSession, TellsWhereASeekFromWithinAPassLandsAndNothingBetween) {
    const Replay replay = committedRun("idle-race-rival-level.rpl");
    const ReplayTimeline timeline{PackedReplay(replay)};
    WatchedReplay watched(replay, ReplaySpeed{});
    const auto held = watched.pauseWithinTheFirstPass();
    ASSERT_EQ(held.paused.pass, 0U) << "held within the first pass";
    watched.clock().advance(1000);
    watched.router().request({ViewerRequest::Kind::SeekTo, 15'000});
    const auto [landed, after] = watched.awaitStatus(
        [&](const ViewerStatus& s) { return !s.seeking && s != held.paused; }, held.next);
    EXPECT_EQ(landed.pass, timeline.boundaryAt(15'000)) << viewerStatusText(landed);
    EXPECT_TRUE(landed.paused);
    // Between, the seek's way alone.
    for (const ViewerStatus& between : watched.toldBetween(held.next, after - 1)) {
        EXPECT_TRUE(between.seeking) << viewerStatusText(between);
        EXPECT_EQ(between.seekMs, timeline.boundaryMs(timeline.boundaryAt(15'000)));
    }
}

// A far seek with nothing kept ahead runs on its way in steps and tells how far it has gone;
// requests that come meanwhile lead on from where it goes, so that a burst of them (a held
// Right) lands once, where they lead together, as the same requests one after the other do.
TEST(ViewerSession, AFarSeekTellsItsWayAndRequestsOnTheWayLeadOnFromWhereItGoes) {
    using Kind = ViewerRequest::Kind;
    const Replay replay = committedRun("idle-race-rival-level.rpl");
    const ReplayTimeline timeline{PackedReplay(replay)};
    WatchedReplay watched(replay, ReplaySpeed{});
    watched.router().togglePause();
    auto [paused, next] = watched.awaitStatus([](const ViewerStatus& s) { return s.paused; });

    watched.router().request({Kind::End});
    const auto [way, afterWay] =
        watched.awaitStatus([](const ViewerStatus& s) { return s.seeking || s.ended; }, next);
    EXPECT_TRUE(way.seeking) << "the way to the end is not told";
    EXPECT_EQ(way.seekMs, timeline.totalMs());
    EXPECT_EQ(viewerStatusText(way).rfind("seeking to " + replayTimeText(timeline.totalMs()), 0),
              0U)
        << viewerStatusText(way);
    const auto [end, afterEnd] =
        watched.awaitStatus([](const ViewerStatus& s) { return s.ended; }, afterWay);
    int percent = 0;
    for (const ViewerStatus& between : watched.toldBetween(next, afterEnd - 1)) {
        ASSERT_TRUE(between.seeking) << viewerStatusText(between);
        EXPECT_GE(between.seekPercent, percent) << "the way went back";
        EXPECT_LT(between.seekPercent, 100);
        percent = between.seekPercent;
    }

    // To the start, then a burst of seeks: one lands where all of them lead.
    const std::vector<ViewerRequest> burst{{Kind::Start},
                                           {Kind::SeekTo, 5'000},
                                           {Kind::Step},
                                           {Kind::SeekBy, kViewerSeekMs},
                                           {Kind::SeekBy, kViewerSeekMs},
                                           {Kind::SeekBy, -kViewerSeekMs},
                                           {Kind::SeekBy, kViewerSeekMs}};
    HeadlessStage stage;
    ReplayViewer oneByOne(replay, stage);
    for (const ViewerRequest& request : burst) {
        watched.router().request(request);
        ReplayPace pace;
        oneByOne.apply(request, pace, 0);
    }
    const auto [landed, afterLanding] = watched.awaitStatus(
        [&](const ViewerStatus& s) { return !s.seeking && s.pass == oneByOne.boundary(); },
        afterEnd);
    EXPECT_TRUE(landed.paused);
    EXPECT_FALSE(landed.ended);
}

// What a headless viewer shows at a pass boundary, or at the end; one viewer for every look,
// going on from the boundaries it keeps.
class Headless {
  public:
    explicit Headless(const Replay& replay) : viewer_(replay, stage_) {}
    FramePixels frameAt(std::optional<std::uint64_t> boundary) {
        if (boundary) {
            viewer_.seekToBoundary(*boundary);
        } else {
            viewer_.seekToEnd();
        }
        return viewer_.frame().snapshot();
    }

  private:
    HeadlessStage stage_;
    ReplayViewer viewer_;
};

// Paused, with the look-ahead running beside it, every request is taken at once and shows the
// frame a headless viewer draws at the pass it tells; a step goes exactly one pass on.
TEST(ViewerSession, PausedItStepsAndSeeksToTheFramesAHeadlessViewerDraws) {
    using Kind = ViewerRequest::Kind;
    const Replay replay = committedRun("idle-race-rival-level.rpl");
    WatchedReplay watched(replay, ReplaySpeed{}, true);
    watched.router().togglePause();
    auto [last, next] = watched.awaitStatus([](const ViewerStatus& s) { return s.paused; });
    ASSERT_GT(last.passes, 40U);

    struct Move {
        const char* what;
        ViewerRequest request;
    };
    const Move moves[] = {
        {"to the end", {Kind::End}},
        {"back 10 s", {Kind::SeekBy, -kViewerSeekMs}},
        {"a step", {Kind::Step}},
        {"another step", {Kind::Step}},
        {"to the start", {Kind::Start}},
        {"forward 10 s", {Kind::SeekBy, kViewerSeekMs}},
        {"to a time", {Kind::SeekTo, 15'000}},
    };
    Headless headless(replay);
    for (const Move& move : moves) {
        SCOPED_TRACE(move.what);
        const ViewerStatus before = last;
        watched.router().request(move.request);
        // A step lands one pass on; any other move somewhere else than where it was.
        std::tie(last, next) = watched.awaitStatus(
            [&](const ViewerStatus& s) {
                if (s.seeking) {
                    return false;
                }
                return move.request.kind == Kind::Step ? s.pass == before.pass + 1 : s != before;
            },
            next);
        EXPECT_TRUE(last.paused);
        EXPECT_TRUE(watched.shown() ==
                    headless.frameAt(last.ended ? std::nullopt : std::optional(last.pass)));
    }
}

// Requests posted from another thread are taken in order, and each moves the replay or the
// pace, which starts again from where the replay then stands.
TEST(ReplayViewer, CarriesOutTheRequestsAWindowPostsInOrder) {
    const Replay replay = committedRun("idle-race-rival-level.rpl");
    const ReplayTimeline timeline{PackedReplay(replay)};
    ViewerRequests requests;
    using Kind = ViewerRequest::Kind;
    std::thread window([&requests] {
        for (const ViewerRequest request :
             {ViewerRequest{Kind::SeekTo, 30'000}, ViewerRequest{Kind::Faster},
              ViewerRequest{Kind::Faster}, ViewerRequest{Kind::SeekBy, -10'000},
              ViewerRequest{Kind::Step}, ViewerRequest{Kind::Slower}, ViewerRequest{Kind::End},
              ViewerRequest{Kind::Start}}) {
            requests.post(request);
        }
    });
    window.join();
    EXPECT_TRUE(requests.pending());

    HeadlessStage stage;
    ReplayViewer viewer(replay, stage);
    ReplayPace pace;
    std::vector<std::string> seen;
    std::uint64_t now = 1'000;
    while (const auto request = requests.take()) {
        viewer.apply(*request, pace, now);
        seen.push_back(std::to_string(viewer.boundary()) + (viewer.ended() ? " end " : " ") +
                       pace.speed().text());
        // Anchored where the replay stands.
        EXPECT_EQ(pace.dueMs(viewer.timeMs()), now);
        now += 1'000;
    }
    EXPECT_FALSE(requests.pending());
    const std::uint64_t at30 = timeline.boundaryAt(30'000);
    const std::uint64_t back = timeline.boundaryAt(timeline.boundaryMs(at30) - 10'000);
    EXPECT_EQ(seen, (std::vector<std::string>{
                        std::to_string(at30) + " 1x", std::to_string(at30) + " 2x",
                        std::to_string(at30) + " 4x", std::to_string(back) + " 4x",
                        std::to_string(back + 1) + " 4x", std::to_string(back + 1) + " 2x",
                        std::to_string(timeline.boundaries() - 2) + " end 2x", "0 2x"}));
}

}  // namespace
}  // namespace racer
