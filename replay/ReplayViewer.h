#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/core/GamePhase.h"
#include "game/core/GameState.h"
#include "platform/headless/ScriptedPlatform.h"
#include "platform/shared/Screen.h"
#include "platform/shared/ViewerRequests.h"
#include "replay/PhaseDigest.h"
#include "replay/ReplayFormat.h"
#include "replay/ReplayPlayer.h"
#include "replay/ReplayTimeline.h"

namespace racer {

// A replay that can be watched out of order: stepped a pass at a time, and moved to any pass
// boundary (ReplayTimeline) backwards or forwards, landing on exactly the frame and state that a
// replay from the start to that boundary leaves. The replay's game runs here phase by phase on
// this viewer's own platform, which answers the game's calls from the file by position, draws on
// the stage's platform and checks every checkpoint; as it first runs it keeps the whole of the
// run (state, next phase, screen, generator, call count, place in the file) at a boundary every
// few seconds of recorded time, and a seek goes on from the nearest one at or before its target,
// headless, as fast as it can.
//
// Every call comes from one thread, the one that plays the replay. The end of the replay (or a
// departure from the recording) leaves the frame and state where they stood; a seek back goes
// on from a kept boundary.
class ReplayViewer final : private Platform {
  public:
    struct Options {
        // Recorded time between two kept boundaries: a seek replays at most this much.
        std::uint64_t snapshotEveryMs = 5000;
        // The most boundaries kept. Beyond it every other one is let go and the time between
        // two doubles, so that a replay of many hours keeps some 31 MB, not gigabytes, and a
        // seek in it replays at most a minute or two.
        std::size_t mostKept = 512;
    };

    // Whether a run paces itself through the stage (poll and paceTo, as a window plays), or
    // goes headless, as fast as it can, as seeking and stepping do.
    enum class Drive : std::uint8_t { Paced, Headless };

    // The stage must outlive the viewer; only its platform, poll and paceTo are used.
    ReplayViewer(Replay replay, ReplayStage& stage, Options options);
    ReplayViewer(Replay replay, ReplayStage& stage) : ReplayViewer(std::move(replay), stage, {}) {}

    // Runs on to the end of the pass that runs, or of the next one when the replay stands at a
    // boundary: what a window plays between two looks at its keys.
    void playPass(Drive drive = Drive::Paced);
    // Shows one more whole pass at once: from a boundary, the next one; from within a pass (a
    // replay paused at a poll, its pass drawn), the end of the pass after it.
    void step();
    // Moves to boundary `boundary` (beyond the last, to the end of the replay).
    void seekToBoundary(std::uint64_t boundary);
    // Moves to the last boundary at or before `ms` of recorded time.
    void seekToMs(std::uint64_t ms);
    // Moves by `deltaMs` of recorded time from where the replay stands, at least one boundary.
    void seekBy(std::int64_t deltaMs);
    void seekToStart() { seekToBoundary(0); }
    void seekToEnd();

    // Carries out a request: a speed goes to `pace`, which is anchored anew at `nowMs` where the
    // replay then stands, as after a seek or a step.
    void apply(const ViewerRequest& request, ReplayPace& pace, std::uint64_t nowMs);

    // Takes the boundaries `ahead` kept, when they reach further than this viewer's: a viewer
    // of the same replay run to its end headless on a thread of its own as the window starts,
    // so that a seek never has to run far. Call it from this viewer's thread once `ahead` has
    // stopped.
    void takeKept(ReplayViewer&& ahead);

    // Where the replay stands ----------------------------------------------------------------
    // The last boundary reached, and whether the replay stands on it (rather than within the
    // pass after it, or at the end).
    [[nodiscard]] std::uint64_t boundary() const { return run_.boundary; }
    [[nodiscard]] bool atBoundary() const { return atBoundary_; }
    // The recorded time of the last input met.
    [[nodiscard]] std::uint64_t timeMs() const { return run_.ms; }
    [[nodiscard]] std::uint64_t calls() const { return run_.calls; }
    [[nodiscard]] bool ended() const { return ended_; }
    // Once ended: Completed (the recording's end reached, every checkpoint matched), CutShort,
    // or Departed (pass, phase and how).
    [[nodiscard]] const ReplayOutcome& outcome() const { return outcome_; }
    [[nodiscard]] const GameState& state() const { return run_.state; }
    [[nodiscard]] const Frame& frame() const { return stage_->platform().frame(); }
    [[nodiscard]] const ReplayTimeline& timeline() const { return timeline_; }
    // Boundaries kept so far, and the memory they take.
    [[nodiscard]] std::size_t snapshots() const { return snapshots_.size(); }
    [[nodiscard]] std::size_t snapshotBytes() const;

  private:
    enum class Call : std::uint8_t { Poll, Clock, Wait, Other };

    // Everything a run is, between two phases.
    struct Run {
        GameState state;
        GamePhase next = GamePhase::StartUp;
        Screen screen;
        std::uint32_t random = RandomGenerator::kInitialState;
        std::uint64_t calls = 0;
        std::size_t input = 0;  // the next input of the file to meet
        std::uint64_t lastMetCall = 0;
        std::uint32_t clockMs = 0;
        std::uint64_t ms = 0;
        std::uint64_t keys = 0;
        PhaseDigest digest;
        std::uint64_t pass = 0;  // the pass of the phase that runs
        std::size_t phasesChecked = 0;
        std::uint64_t passesMatched = 0;
        std::uint64_t boundary = 0;
    };

    void runTo(std::uint64_t boundary, Drive drive);
    void runPhaseHere();
    void keep();
    void restore(const Run& snapshot);
    [[nodiscard]] const Run& nearestKept(std::uint64_t boundary) const;
    void setNextEvent();
    [[nodiscard]] bool allChecked() const;
    // Whether a file cut short has had all it holds: the replay then ends.
    [[nodiscard]] bool cutShortDone() const;
    // Ends the replay where it stands. Nothing is thrown (the page's game cannot unwind): the
    // game runs out its phase on a muted platform, which counts, draws and checks nothing, and
    // the state is put back as it stood.
    void stop(ReplayOutcome::Kind kind, std::string how = {});

    const ReplayInput* arrive(Call call) {
        return ++run_.calls < nextEvent_ ? nullptr : meet(call);
    }
    const ReplayInput* meet(Call call);

    void setScreenMode() override;
    void enterFullScreen() override;
    void clearScreen() override;
    void drawLine(float x1, float y1, float x2, float y2, int color) override;
    void setTextColor(int color) override;
    void locateCursor(int row, int column) override;
    void printText(std::string_view text) override;
    std::string pollKey() override;
    void waitSeconds(double seconds) override;
    float readClock() override;
    void reseed(double seed) override;
    float nextRandom() override;

    Replay replay_;
    ReplayTimeline timeline_;
    ReplayStage* stage_;
    PlatformCore* canvas_;
    Options options_;
    Drive drive_ = Drive::Headless;
    Run run_;
    bool atBoundary_ = true;
    bool ended_ = false;
    ReplayOutcome outcome_;
    GameState stoppedState_;
    std::uint64_t nextEvent_ = 1;
    // Kept boundaries, in order; the first is the start.
    std::vector<Run> snapshots_;
};

// A stage without a window: the headless backend draws, nothing paces. A viewer tells its end
// itself and never ends its stage; a replay player's end leaves the game as an exception, for
// the caller to catch where the replay is over.
class HeadlessStage final : public ReplayStage {
  public:
    struct Ended {
        ReplayOutcome outcome;
    };
    PlatformCore& platform() override { return platform_; }
    void poll() override {}
    void paceTo(std::uint64_t /*recordedMs*/) override {}
    [[noreturn]] void end(const ReplayOutcome& outcome) override { throw Ended{outcome}; }

  private:
    ScriptedPlatform platform_;
};

}  // namespace racer
