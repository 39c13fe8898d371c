// A replay watched on a game thread beside a "window" (this thread): it runs to its end and tells
// the end as a verification does; paused, it takes its requests at once, and every step and
// seek shows the frame a headless viewer draws at the same pass; a stop ends its thread.

#include "replay/ViewerSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <variant>

#include "platform/shared/GameClock.h"
#include "platform/shared/RunControl.h"
#include "platform/shared/ThreadedPlatform.h"
#include "replay/ReplayFormat.h"
#include "replay/ReplayPlayer.h"
#include "replay/ReplayViewer.h"

namespace racer {
namespace {

using Kind = ViewerRequest::Kind;

Replay committedRun(const std::string& file) {
    std::ifstream in(std::string(RACER_TEST_RUNS_DIR) + "/" + file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    auto parsed = parseReplay(text.str());
    if (auto* error = std::get_if<ReplayFileError>(&parsed)) {
        ADD_FAILURE() << file << ": line " << error->line << ": " << error->what;
        return {};
    }
    return std::get<Replay>(std::move(parsed));
}

// A session on its own game thread, with what it reported.
class Watched {
  public:
    Watched(const Replay& replay, ViewerOptions options)
        : platform_(GameClock(clock_, clock_.processMilliseconds(), 0), control_) {
        start(replay, options);
    }
    ~Watched() {
        control_.requestStop();
        game_.join();
    }
    Watched(const Watched&) = delete;
    Watched& operator=(const Watched&) = delete;

    RunControl& control() { return control_; }
    void ask(ViewerRequest request) {
        session_->requests().post(request);
        control_.notifyHolder();
    }
    // Waits for a status that satisfies `wanted`, at most 60 s (a sanitizer's build is slow);
    // the last one reported.
    ViewerStatus waitFor(const std::function<bool(const ViewerStatus&)>& wanted) {
        std::unique_lock lock(mutex_);
        const bool came = changed_.wait_for(lock, std::chrono::seconds(60),
                                            [&] { return status_ && wanted(*status_); });
        EXPECT_TRUE(came) << "last status: " << (status_ ? viewerStatusText(*status_) : "none");
        return status_.value_or(ViewerStatus{});
    }
    std::optional<std::string> endLine() {
        const std::lock_guard lock(mutex_);
        return endLine_;
    }
    int ends() {
        const std::lock_guard lock(mutex_);
        return ends_;
    }
    // The last frame handed to the window.
    FramePixels shown() { return platform_.windowLink().frames.latest(); }

  private:
    void start(const Replay& replay, ViewerOptions options) {
        session_.emplace(
            replay, "run.rpl", platform_, options,
            [this](const ViewerStatus& status) {
                {
                    const std::lock_guard lock(mutex_);
                    status_ = status;
                }
                changed_.notify_all();
            },
            [this](const ReplayOutcome& /*outcome*/, const std::string& line) {
                const std::lock_guard lock(mutex_);
                endLine_ = line;
                ++ends_;
            });
        game_ = std::thread([this] {
            try {
                session_->run();
            } catch (const ThreadedPlatform::Stopped&) {
                // The stop at the end of each test.
            }
        });
    }

    SystemClockSource clock_;
    RunControl control_;
    ThreadedPlatform platform_;
    std::optional<ViewerSession> session_;
    std::thread game_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<ViewerStatus> status_;
    std::optional<std::string> endLine_;
    int ends_ = 0;
};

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
    HeadlessViewerStage stage_;
    ReplayViewer viewer_;
};

TEST(ViewerSession, AsFastAsItCanItEndsAsAVerificationSays) {
    const Replay replay = committedRun("level-change-both-ways.rpl");
    Watched watched(replay, {ReplaySpeed::unlimited(), 0, true});
    const ViewerStatus ended = watched.waitFor([](const ViewerStatus& s) { return s.ended; });
    EXPECT_TRUE(ended.matched);
    EXPECT_EQ(ended.endLine, "run.rpl: " + describe(verifyReplay(ReplayQueue(replay))));
    EXPECT_EQ(watched.endLine(), ended.endLine);
    EXPECT_EQ(watched.shown(), Headless(replay).frameAt(std::nullopt));

    // Back to the start and to the end again: the end is told once.
    watched.ask({Kind::Start});
    watched.waitFor([](const ViewerStatus& s) { return !s.ended && s.pass == 0; });
    watched.ask({Kind::End});
    watched.waitFor([](const ViewerStatus& s) { return s.ended; });
    EXPECT_EQ(watched.ends(), 1);
}

TEST(ViewerSession, PausedItStepsAndSeeksToTheFramesAHeadlessViewerDraws) {
    const Replay replay = committedRun("idle-race-rival-level.rpl");
    Watched watched(replay, {ReplaySpeed(), 0, true});
    watched.control().pause();
    const ViewerStatus held = watched.waitFor([](const ViewerStatus& s) { return s.paused; });
    ASSERT_GT(held.passes, 40U);

    // Each request names the pass it must land on, from where the one before it left off.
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
    ViewerStatus last = held;
    for (const Move& move : moves) {
        SCOPED_TRACE(move.what);
        const ViewerStatus before = last;
        watched.ask(move.request);
        // A step lands one pass on; any other move somewhere else than where it was.
        last = watched.waitFor([&](const ViewerStatus& s) {
            return move.request.kind == Kind::Step ? s.pass == before.pass + 1 : s != before;
        });
        EXPECT_TRUE(last.paused);
        EXPECT_EQ(watched.shown(),
                  headless.frameAt(last.ended ? std::nullopt : std::optional(last.pass)));
    }
}

}  // namespace
}  // namespace racer
