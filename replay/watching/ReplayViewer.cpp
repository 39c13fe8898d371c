#include "replay/watching/ReplayViewer.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

namespace racer {

ReplayViewer::ReplayViewer(std::shared_ptr<const Replay> replay, ReplayStage& stage,
                           Options options)
    : replay_(std::move(replay)),
      timeline_(*replay_),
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
        runTo(boundary() + 1, drive);
    }
}

void ReplayViewer::step() {
    if (!ended()) {
        // Within a pass its picture is drawn already (a replay holds at a poll), so the next
        // picture is the end of the pass after it.
        runTo(boundary() + (atBoundary() ? 1 : 2), Drive::Headless);
    }
}

void ReplayViewer::seekToBoundary(std::uint64_t target) {
    if (ended() && target > boundary()) {
        // Nothing lies beyond the end.
        return;
    }
    const Kept& kept = nearestKept(target);
    const bool runOn = !ended() && (boundary() < target || (atBoundary() && boundary() == target));
    if (!runOn || kept.run.boundary > boundary()) {
        restore(kept);
    }
    runTo(target, Drive::Headless);
}

void ReplayViewer::seekToMs(std::uint64_t ms) {
    seekToBoundary(timeline_.boundaryAt(ms));
}

void ReplayViewer::seekBy(std::int64_t deltaMs) {
    const std::uint64_t magnitude = deltaMs < 0
                                        ? std::uint64_t{0} - static_cast<std::uint64_t>(deltaMs)
                                        : static_cast<std::uint64_t>(deltaMs);
    if (deltaMs >= 0) {
        seekToBoundary(std::max(timeline_.boundaryAt(timeMs() + magnitude), boundary() + 1));
        return;
    }
    const std::uint64_t target =
        timeline_.boundaryAt(timeMs() > magnitude ? timeMs() - magnitude : 0);
    // From a boundary at least the one before; from within a pass at least its start.
    const std::uint64_t latest = atBoundary() && boundary() > 0 ? boundary() - 1 : boundary();
    seekToBoundary(std::min(target, latest));
}

void ReplayViewer::seekToEnd() {
    seekToBoundary(std::numeric_limits<std::uint64_t>::max());
}

void ReplayViewer::apply(const ViewerRequest& request, ReplayPace& pace, std::uint64_t nowMs) {
    using Kind = ViewerRequest::Kind;
    switch (request.kind) {
        case Kind::Slower:
            pace.setSpeed(pace.speed().slower(), nowMs, timeMs());
            return;
        case Kind::Faster:
            pace.setSpeed(pace.speed().faster(), nowMs, timeMs());
            return;
        case Kind::Step:
            step();
            break;
        case Kind::SeekBy:
            seekBy(request.ms);
            break;
        case Kind::SeekTo:
            seekToMs(static_cast<std::uint64_t>(std::max<std::int64_t>(request.ms, 0)));
            break;
        case Kind::Start:
            seekToStart();
            break;
        case Kind::End:
            seekToEnd();
            break;
    }
    pace.anchor(nowMs, timeMs());
}

void ReplayViewer::takeKept(ReplayViewer&& ahead) {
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
    if (run.boundary <= last.boundary || run.ms < last.ms + options_.snapshotEveryMs) {
        return;
    }
    PlatformCore& canvas = stage_->platform();
    snapshots_.push_back(Kept{run, canvas.screen(), canvas.random().state()});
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
