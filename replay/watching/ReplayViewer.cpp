/*
 * Takes a replay to any point by running the game's phases again from a snapshot. targetOf turns a
 * request into a boundary, and seekToBoundary or seekToward goes there, restoring a snapshot where
 * that helps and running the remaining phases headless. Snapshots gather as boundaries are passed,
 * in rising order from the start of the run, and are thinned when they grow too many. The stage,
 * the cursor and the engine hold the position between them, so restore sets all three.
 */
#include "replay/watching/ReplayViewer.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

namespace racer {

ReplayViewer::ReplayViewer(std::shared_ptr<const PackedReplay> replay,
                           std::shared_ptr<const ReplayTimeline> timeline, ReplayStage& stage,
                           Options options)
    : replay_(std::move(replay)),
      timeline_(std::move(timeline)),
      stage_(&stage),
      cursor_(replay_),
      engine_(cursor_, stage),
      options_(options) {
    // The start is kept like any boundary: a seek to it is a restore like the others.
    snapshots_.push_back(Kept{engine_.run(), Screen{}, RandomGenerator::kInitialState});
    restore(snapshots_.front());
}

std::size_t ReplayViewer::snapshotBytes() const {
    return snapshots_.size() * sizeof(Kept);
}

void ReplayViewer::playPass(Drive drive) {
    if (!ended()) {
        // Within a pass boundary() is still that pass's start, so this finishes the current pass
        // and does not play another.
        runTo(boundary() + 1, drive);
    }
}

void ReplayViewer::step() {
    seekToBoundary(*targetOf({.kind = ViewerRequest::Kind::Step}, std::nullopt));
}

void ReplayViewer::seekToBoundary(std::uint64_t boundary) {
    while (!seekToward(boundary, std::numeric_limits<std::uint64_t>::max())) {
    }
}

bool ReplayViewer::seekToward(std::uint64_t target, std::uint64_t mostPhases) {
    // Also ends a seek to the largest number, which no boundary reaches, once the run is over.
    if (ended() && target > boundary()) {
        // Nothing lies beyond the end.
        return true;
    }
    const Kept& kept = nearestKept(target);
    // Running on works only forwards. A run that has ended, or stands inside the pass that begins
    // at the target, has to go back to a snapshot.
    const bool runOn = !ended() && (boundary() < target || (atBoundary() && boundary() == target));
    // Even on the way forward a later snapshot saves work: from boundary 10 to 50, one kept at 40
    // is restored, while one kept at 8 is passed over and the run goes on from 10.
    if (!runOn || kept.run.boundary > boundary()) {
        restore(kept);
    }
    for (std::uint64_t phases = 0; phases < mostPhases; ++phases) {
        if (ended() || (atBoundary() && boundary() >= target)) {
            return true;
        }
        engine_.runPhase(Drive::Headless);
        if (atBoundary()) {
            keep();
        }
    }
    // Tells the caller at once when the last phase allowed has reached the target. Otherwise the
    // next call with the same target goes on from here.
    return ended() || (atBoundary() && boundary() >= target);
}

void ReplayViewer::seekToMs(std::uint64_t ms) {
    seekToBoundary(timeline_->boundaryAt(ms));
}

void ReplayViewer::seekBy(std::int64_t deltaMs) {
    seekToBoundary(*targetOf({.kind = ViewerRequest::Kind::SeekBy, .ms = deltaMs}, std::nullopt));
}

void ReplayViewer::seekToEnd() {
    seekToBoundary(std::numeric_limits<std::uint64_t>::max());
}

std::optional<std::uint64_t> ReplayViewer::targetOf(const ViewerRequest& request,
                                                    std::optional<std::uint64_t> from) const {
    // Where the replay is taken to stand: on `from`, or where it stands.
    const std::uint64_t last = timeline_->boundaries() - 1;
    // With `from` the answer is for a replay standing exactly on that boundary, wherever this one
    // is. One past the last known boundary is taken to stand at the total time.
    const std::uint64_t here = from.value_or(boundary());
    const bool onBoundary = from.has_value() || atBoundary();
    const std::uint64_t hereMs =
        !from ? timeMs() : (here > last ? timeline_->totalMs() : timeline_->boundaryMs(here));
    using Kind = ViewerRequest::Kind;
    switch (request.kind) {
        case Kind::Slower:
        case Kind::Faster:
            return std::nullopt;
        case Kind::Step:
            // Within a pass its picture is drawn already (a replay holds at a poll), so the next
            // picture is the end of the pass after it.
            return here + (onBoundary ? 1 : 2);
        case Kind::SeekBy: {
            // Negated as unsigned, since the lowest std::int64_t has no positive counterpart.
            const std::uint64_t magnitude =
                request.ms < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(request.ms)
                               : static_cast<std::uint64_t>(request.ms);
            if (request.ms >= 0) {
                // At least one boundary on, or a short seek would not move: from boundary 3 at
                // 12,000 ms with the next at 20,000, 5,000 ms forward finds 3 again and is raised
                // to 4.
                return std::max(timeline_->boundaryAt(hereMs + magnitude), here + 1);
            }
            const std::uint64_t target =
                timeline_->boundaryAt(hereMs > magnitude ? hereMs - magnitude : 0);
            // From a boundary at least the one before; from within a pass at least its start.
            return std::min(target, onBoundary && here > 0 ? here - 1 : here);
        }
        case Kind::SeekTo:
            return timeline_->boundaryAt(
                static_cast<std::uint64_t>(std::max<std::int64_t>(request.ms, 0)));
        case Kind::Start:
            return 0;
        case Kind::End:
            return std::numeric_limits<std::uint64_t>::max();
    }
    return std::nullopt;
}

void ReplayViewer::apply(const ViewerRequest& request, ReplayPace& pace, std::uint64_t nowMs) {
    if (const auto target = targetOf(request, std::nullopt)) {
        seekToBoundary(*target);
    } else {
        // Only Slower and Faster have no target, so whatever is not Slower here is Faster. The
        // replay stays where it stands.
        pace.setSpeed(request.kind == ViewerRequest::Kind::Slower ? pace.speed().slower()
                                                                  : pace.speed().faster(),
                      nowMs, timeMs());
        return;
    }
    pace.anchor(nowMs, timeMs());
}

void ReplayViewer::takeKept(ReplayViewer&& ahead) {
    // Both viewers must play the same replay, as the snapshots are used here unchanged. Only the
    // list whose last snapshot is further on is taken, and this viewer's position does not move.
    if (ahead.snapshots_.back().run.boundary > snapshots_.back().run.boundary) {
        snapshots_ = std::move(ahead.snapshots_);
        options_.snapshotEveryMs =
            std::max(options_.snapshotEveryMs, ahead.options_.snapshotEveryMs);
        // A viewer keeps the start at least.
        ahead.snapshots_.assign(1, snapshots_.front());
    }
}

void ReplayViewer::runTo(std::uint64_t target, Drive drive) {
    while (!ended() && !(atBoundary() && boundary() >= target)) {
        engine_.runPhase(drive);
        if (atBoundary()) {
            keep();
        }
    }
}

void ReplayViewer::keep() {
    const ReplayRun& run = engine_.run();
    const ReplayRun& last = snapshots_.back().run;
    // After a seek back the same boundaries are passed again. Skipping those already covered keeps
    // the list strictly rising, which the binary search in nearestKept needs.
    if (run.boundary <= last.boundary || run.ms < last.ms + options_.snapshotEveryMs) {
        return;
    }
    PlatformCore& canvas = stage_->platform();
    snapshots_.push_back(Kept{run, canvas.screen(), canvas.random().state()});
    // With mostKept at 4, the fifth snapshot leaves those at 0, 2 and 4. The spacing then doubles,
    // so a long replay thins out evenly instead of filling the list again at the old rate; the
    // floor of 1 lets a spacing of 0 grow too.
    if (snapshots_.size() > std::max<std::size_t>(options_.mostKept, 2)) {
        // Every other one goes, the start stays.
        std::size_t into = 1;
        for (std::size_t from = 2; from < snapshots_.size(); from += 2) {
            snapshots_[into++] = std::move(snapshots_[from]);
        }
        snapshots_.resize(into);
        options_.snapshotEveryMs = std::max<std::uint64_t>(options_.snapshotEveryMs * 2, 1);
    }
}

// The generator's state and the count of inputs met must match the run, or the phases that follow
// would draw other numbers or read other inputs than the first time.
void ReplayViewer::restore(const Kept& kept) {
    PlatformCore& canvas = stage_->platform();
    canvas.screen() = kept.screen;
    canvas.random().setState(kept.random);
    cursor_.seek(kept.run.inputsMet);
    engine_.restore(kept.run);
}

const ReplayViewer::Kept& ReplayViewer::nearestKept(std::uint64_t boundary) const {
    // The first kept after `boundary`, less one; the start is kept, so there is always one.
    const auto after =
        std::upper_bound(snapshots_.begin(), snapshots_.end(), boundary,
                         [](std::uint64_t b, const Kept& kept) { return b < kept.run.boundary; });
    return *(after - 1);
}

}  // namespace racer
