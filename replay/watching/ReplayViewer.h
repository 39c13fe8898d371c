#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "game/core/GamePhase.h"
#include "game/core/GameState.h"
#include "platform/shared/Random.h"
#include "platform/shared/Screen.h"
#include "platform/shared/ViewerRequests.h"
#include "replay/engine/ReplayEngine.h"
#include "replay/engine/ReplaySource.h"
#include "replay/format/PackedReplay.h"
#include "replay/format/ReplayFormat.h"
#include "replay/watching/ReplayTimeline.h"

namespace racer {

// A replay that can be watched out of order: stepped a pass at a time, and moved to any pass
// boundary (ReplayTimeline) backwards or forwards, landing on exactly the frame and state that a
// replay from the start to that boundary leaves. The replay's game runs phase by phase in the
// replay engine, which decides as a verification does whether the run matches; as it first runs
// the viewer keeps the whole of the
// run (state, next phase, screen, generator, call count, place in the file) at a boundary every
// few seconds of recorded time, and a seek goes on from the nearest one at or before its target,
// headless, as fast as it can.
//
// Every call comes from one thread, the one that plays the replay. The end of the replay (or a
// departure from the recording) leaves the frame and state where they stood; a seek back goes
// on from a kept boundary.
class ReplayViewer {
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
    using Drive = ReplayEngine::Drive;

    // The stage must outlive the viewer. The replay and its timeline are shared with a
    // look-ahead, never copied.
    ReplayViewer(std::shared_ptr<const PackedReplay> replay,
                 std::shared_ptr<const ReplayTimeline> timeline, ReplayStage& stage,
                 Options options);
    ReplayViewer(std::shared_ptr<const PackedReplay> replay, ReplayStage& stage, Options options)
        : ReplayViewer(replay, std::make_shared<const ReplayTimeline>(*replay), stage, options) {}
    ReplayViewer(std::shared_ptr<const PackedReplay> replay, ReplayStage& stage)
        : ReplayViewer(std::move(replay), stage, Options{}) {}
    ReplayViewer(const Replay& replay, ReplayStage& stage, Options options)
        : ReplayViewer(std::make_shared<const PackedReplay>(replay), stage, options) {}
    ReplayViewer(const Replay& replay, ReplayStage& stage)
        : ReplayViewer(replay, stage, Options{}) {}
    // A viewer of the same replay as `other`, on a stage of its own.
    ReplayViewer(const ReplayViewer& other, ReplayStage& stage)
        : ReplayViewer(other.replay_, other.timeline_, stage, Options{}) {}
    ReplayViewer(const ReplayViewer&) = delete;
    ReplayViewer& operator=(const ReplayViewer&) = delete;
    ~ReplayViewer() = default;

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

    // Where a request that moves the replay (a seek or a step) leads: the boundary it lands on,
    // beyond the last for the end; nothing for a change of speed. From `from` when given (a
    // boundary the replay is on its way to, so that requests that pile up lead on from there),
    // otherwise from where the replay stands.
    [[nodiscard]] std::optional<std::uint64_t> targetOf(const ViewerRequest& request,
                                                        std::optional<std::uint64_t> from) const;
    // Goes on towards `boundary` as seekToBoundary does, but runs at most `mostPhases` phases, so
    // that a far seek can be shown on its way and given up for another: whether it has landed.
    bool seekToward(std::uint64_t boundary, std::uint64_t mostPhases);

    // Takes the boundaries `ahead` kept, when they reach further than this viewer's: a viewer
    // of the same replay run to its end headless on a thread of its own as the window starts,
    // so that a seek never has to run far. Call it from this viewer's thread once `ahead` has
    // stopped.
    void takeKept(ReplayViewer&& ahead);

    // Where the replay stands ----------------------------------------------------------------
    // The last boundary reached, and whether the replay stands on it (rather than within the
    // pass after it, or at the end).
    [[nodiscard]] std::uint64_t boundary() const { return engine_.run().boundary; }
    [[nodiscard]] bool atBoundary() const { return engine_.run().atBoundary; }
    // The recorded time of the last input met.
    [[nodiscard]] std::uint64_t timeMs() const { return engine_.run().ms; }
    [[nodiscard]] std::uint64_t calls() const { return engine_.run().calls; }
    [[nodiscard]] bool ended() const { return engine_.ended(); }
    // Once ended: how, in the words a verification uses.
    [[nodiscard]] const ReplayOutcome& outcome() const { return engine_.outcome(); }
    [[nodiscard]] const GameState& state() const { return engine_.state(); }
    [[nodiscard]] const Frame& frame() const { return stage_->platform().frame(); }
    [[nodiscard]] const ReplayTimeline& timeline() const { return *timeline_; }
    // Boundaries kept so far, and the memory they take.
    [[nodiscard]] std::size_t snapshots() const { return snapshots_.size(); }
    [[nodiscard]] std::size_t snapshotBytes() const;

  private:
    // A boundary kept: the run and the stage's screen and generator as they stood.
    struct Kept {
        ReplayRun run;
        Screen screen;
        std::uint32_t random = RandomGenerator::kInitialState;
    };

    void runTo(std::uint64_t boundary, Drive drive);
    void keep();
    void restore(const Kept& kept);
    [[nodiscard]] const Kept& nearestKept(std::uint64_t boundary) const;

    std::shared_ptr<const PackedReplay> replay_;
    std::shared_ptr<const ReplayTimeline> timeline_;
    ReplayStage* stage_;
    ReplayCursor cursor_;
    ReplayEngine engine_;
    Options options_;
    // Kept boundaries, in order; the first is the start.
    // A deque, so that growing never holds two copies of them.
    std::deque<Kept> snapshots_;
};

}  // namespace racer
