/*
 * Plays a recording by running the game's phases one at a time with this object as their platform.
 * Every platform call is counted; a call at which something of the recording may fall due goes
 * through meet, the others go straight on. runTo repeats runPhaseHere up to a boundary, and
 * runPhaseHere checks a digest after a phase and keeps copies of the run at some boundaries. A
 * seek restores such a copy where needed and runs headless from there. run_, the canvas's screen
 * and generator, atBoundary_ and nextEvent_ must describe the same moment, so restore sets them
 * together.
 */
#include "replay/ReplayViewer.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

#include "game/GameLoop.h"
#include "platform/shared/GameClock.h"

namespace racer {

ReplayViewer::ReplayViewer(Replay replay, ReplayStage& stage, Options options)
    : replay_(std::move(replay)),
      timeline_(replay_),
      stage_(&stage),
      canvas_(&stage.platform()),
      options_(options) {
    // The start is kept like any boundary: a seek to it is a restore like the others.
    snapshots_.emplace_back();
    restore(snapshots_.front());
}

std::size_t ReplayViewer::snapshotBytes() const {
    return snapshots_.size() * sizeof(Run);
}

void ReplayViewer::playPass(Drive drive) {
    if (!ended_) {
        // One more serves both cases: on boundary 3 or within the pass after it, the next end is
        // boundary 4.
        runTo(run_.boundary + 1, drive);
    }
}

void ReplayViewer::step() {
    if (!ended_) {
        // Within a pass its picture is drawn already (a replay holds at a poll), so the next
        // picture is the end of the pass after it.
        runTo(run_.boundary + (atBoundary_ ? 1 : 2), Drive::Headless);
    }
}

void ReplayViewer::seekToBoundary(std::uint64_t boundary) {
    if (ended_ && boundary > run_.boundary) {
        // Nothing lies beyond the end.
        return;
    }
    // This refers into snapshots_, so restore must copy it before runTo, whose keep may move the
    // elements.
    const Run& kept = nearestKept(boundary);
    // Running on needs the target ahead, or the replay exactly on it. Within the pass after
    // boundary 5, a seek to 5 has to go back.
    const bool runOn =
        !ended_ && (run_.boundary < boundary || (atBoundary_ && run_.boundary == boundary));
    // A kept boundary further on saves the run up to it: at boundary 10 with 35 kept, a seek to 40
    // restores 35 and runs five passes.
    if (!runOn || kept.boundary > run_.boundary) {
        restore(kept);
    }
    runTo(boundary, Drive::Headless);
}

void ReplayViewer::seekToMs(std::uint64_t ms) {
    seekToBoundary(timeline_.boundaryAt(ms));
}

void ReplayViewer::seekBy(std::int64_t deltaMs) {
    // Negating as unsigned gives the right size even for the lowest 64-bit value, whose signed
    // negation overflows.
    const std::uint64_t magnitude = deltaMs < 0
                                        ? std::uint64_t{0} - static_cast<std::uint64_t>(deltaMs)
                                        : static_cast<std::uint64_t>(deltaMs);
    if (deltaMs >= 0) {
        // A delta shorter than a pass, even 0, still moves one boundary on; at the last boundary
        // that runs to the end.
        seekToBoundary(std::max(timeline_.boundaryAt(run_.ms + magnitude), run_.boundary + 1));
        return;
    }
    // A move back past the start stops at time 0 instead of wrapping to a huge unsigned time.
    const std::uint64_t target =
        timeline_.boundaryAt(run_.ms > magnitude ? run_.ms - magnitude : 0);
    // From a boundary at least the one before; from within a pass at least its start.
    const std::uint64_t latest =
        atBoundary_ && run_.boundary > 0 ? run_.boundary - 1 : run_.boundary;
    seekToBoundary(std::min(target, latest));
}

void ReplayViewer::seekToEnd() {
    // No pass reaches this number, so the run stops only when the replay ends.
    seekToBoundary(std::numeric_limits<std::uint64_t>::max());
}

void ReplayViewer::apply(const ViewerRequest& request, ReplayPace& pace, std::uint64_t nowMs) {
    using Kind = ViewerRequest::Kind;
    switch (request.kind) {
        case Kind::Slower:
            pace.setSpeed(pace.speed().slower(), nowMs, run_.ms);
            return;
        case Kind::Faster:
            pace.setSpeed(pace.speed().faster(), nowMs, run_.ms);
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
    // The pace must start from the new place. At 1x, after a seek a minute ahead, the old anchor
    // would make the next input due about a minute late.
    pace.anchor(nowMs, run_.ms);
}

void ReplayViewer::takeKept(ReplayViewer&& ahead) {
    if (ahead.snapshots_.back().boundary > snapshots_.back().boundary) {
        snapshots_ = std::move(ahead.snapshots_);
        // The boundaries taken over may have been thinned, so keeping goes on at the wider spacing
        // of the two.
        options_.snapshotEveryMs =
            std::max(options_.snapshotEveryMs, ahead.options_.snapshotEveryMs);
        // A viewer keeps the start at least.
        ahead.snapshots_.assign(1, snapshots_.front());
    }
}

void ReplayViewer::runTo(std::uint64_t boundary, Drive drive) {
    // Stored because the platform calls come back through the game, which cannot hand the drive
    // along.
    drive_ = drive;
    // The number alone is not enough: run_.boundary keeps its value while the next pass is under
    // way.
    while (!ended_ && !(atBoundary_ && run_.boundary >= boundary)) {
        runPhaseHere();
    }
}

void ReplayViewer::runPhaseHere() {
    // Pass 0 runs from the start-up to the first redraw; each redraw after that opens a new pass.
    if (run_.next == GamePhase::SceneRedraw) {
        ++run_.pass;
        run_.phasesChecked = 0;
    }
    atBoundary_ = false;
    const GamePhase ran = run_.next;
    run_.next = runPhase(ran, run_.state, *this);
    // A platform call inside the phase ended the replay. A phase cut off part way has no digest to
    // match and reaches no boundary.
    if (ended_) {
        // The rest of the phase ran muted.
        run_.state = stoppedState_;
        return;
    }
    const std::uint8_t digest =
        run_.digest.next(ran, run_.state, run_.calls, canvas_->random().state(), canvas_->frame());
    if (run_.pass < replay_.checkpoints.size()) {
        const ReplayCheckpoint& checkpoint =
            replay_.checkpoints[static_cast<std::size_t>(run_.pass)];
        if (run_.phasesChecked < checkpoint.digestCount) {
            // With firstDigest 20 and two phases of this pass already checked, the third is
            // compared with digests[22].
            if (replay_.digests[checkpoint.firstDigest + run_.phasesChecked] != digest) {
                stop(ReplayOutcome::Kind::Departed,
                     "the frame or the state differs from the recording's checkpoint");
                // The phase that ran, on the checkpoint's line, as a verification names them.
                outcome_.phase = ran;
                outcome_.line = checkpoint.line;
                return;
            }
            ++run_.phasesChecked;
            // A matching digest counts as meeting the recording, so the limit on calls without a
            // line is measured from here.
            run_.lastMetCall = run_.calls;
            setNextEvent();
            if (run_.phasesChecked == checkpoint.digestCount) {
                run_.passesMatched = run_.pass + 1;
            }
        }
    }
    if (run_.next == GamePhase::SceneRedraw) {
        run_.boundary = run_.pass + 1;
        atBoundary_ = true;
        // Kept before the check for a cut-short end below, so that a replay ending on this
        // boundary can still be restored to it.
        keep();
    }
    if (cutShortDone()) {
        stop(ReplayOutcome::Kind::CutShort);
    }
}

void ReplayViewer::keep() {
    const Run& last = snapshots_.back();
    // Boundaries run again after a seek back are skipped, which keeps snapshots_ in ascending
    // order for the search in nearestKept.
    if (run_.boundary <= last.boundary || run_.ms < last.ms + options_.snapshotEveryMs) {
        return;
    }
    // Adding may move the elements, so last must not be used from here on.
    Run& kept = snapshots_.emplace_back(run_);
    // While the game runs, screen and generator live in the canvas, and the copies in run_ are out
    // of date.
    kept.screen = canvas_->screen();
    kept.random = canvas_->random().state();
    if (snapshots_.size() > std::max<std::size_t>(options_.mostKept, 2)) {
        // Every other one goes, the start stays.
        std::size_t into = 1;
        // The even places move down: of 513 entries, 0, 2, 4 up to 512 remain, 257 in all.
        for (std::size_t from = 2; from < snapshots_.size(); from += 2) {
            snapshots_[into++] = std::move(snapshots_[from]);
        }
        snapshots_.resize(into);
        // The floor of 1 lets a spacing of 0 grow too, which doubling alone would leave at 0.
        options_.snapshotEveryMs = std::max<std::uint64_t>(options_.snapshotEveryMs * 2, 1);
    }
}

void ReplayViewer::restore(const Run& snapshot) {
    run_ = snapshot;
    canvas_->screen() = snapshot.screen;
    canvas_->random().setState(snapshot.random);
    atBoundary_ = true;
    ended_ = false;
    outcome_ = {};
    // Comes last, as it reads the restored run_; after an end it also replaces the 0 that stop
    // left in nextEvent_.
    setNextEvent();
}

const ReplayViewer::Run& ReplayViewer::nearestKept(std::uint64_t boundary) const {
    // The first kept after `boundary`, less one; the start is kept, so there is always one.
    const auto after =
        std::upper_bound(snapshots_.begin(), snapshots_.end(), boundary,
                         [](std::uint64_t b, const Run& kept) { return b < kept.boundary; });
    // With 0, 4 and 9 kept, a search for 6 finds 9 and steps back to 4; a search for 9 gives 9
    // itself.
    return *(after - 1);
}

void ReplayViewer::setNextEvent() {
    // As the replay player does: the next call at which anything of the file can happen.
    nextEvent_ = run_.lastMetCall + kMostCallsBetweenLines + 1;
    const bool inputsLeft = run_.input < replay_.inputs.size();
    // Too early a nextEvent_ costs only a needless meet, while too late a one would let an input
    // or the end slip by. Hence the earliest candidate wins: with the next input at call 200 and
    // 900 calls in total, it is 200.
    if (replay_.totalCalls) {
        nextEvent_ = std::min(nextEvent_, *replay_.totalCalls + 1);
    } else if (!inputsLeft) {
        // Such a replay ends as soon as its checkpoints are done, so each call has to look.
        nextEvent_ = run_.calls + 1;
    }
    if (inputsLeft) {
        nextEvent_ = std::min(nextEvent_, replay_.inputs[run_.input].call);
    }
}

bool ReplayViewer::allChecked() const {
    if (replay_.checkpoints.empty()) {
        return true;
    }
    const ReplayCheckpoint& last = replay_.checkpoints.back();
    // phasesChecked starts again at 0 in each pass, so it counts only within the last checkpoint's
    // own pass; any later pass is past it.
    return run_.pass > last.pass ||
           (run_.pass == last.pass && run_.phasesChecked == last.digestCount);
}

bool ReplayViewer::cutShortDone() const {
    return !replay_.totalCalls && run_.input == replay_.inputs.size() && allChecked();
}

void ReplayViewer::stop(ReplayOutcome::Kind kind, std::string how) {
    ended_ = true;
    atBoundary_ = false;
    outcome_ = {};
    outcome_.kind = kind;
    outcome_.passes = run_.passesMatched;
    outcome_.keys = run_.keys;
    outcome_.line = replay_.lastLine;
    outcome_.pass = run_.pass;
    // During a phase run_.next still names the phase that runs, since runPhaseHere replaces it
    // only when the phase returns.
    outcome_.phase = run_.next;
    outcome_.how = std::move(how);
    // The game goes on changing run_.state until its phase returns; runPhaseHere puts this copy
    // back.
    stoppedState_ = run_.state;
    // Every later call meets the end at once.
    nextEvent_ = 0;
}

const ReplayInput* ReplayViewer::meet(Call call) {
    if (ended_) {
        // arrive has counted the call already; taking it back leaves calls() at the last call
        // really made.
        --run_.calls;
        return nullptr;
    }
    // Where the replay ends at a call, that call is not made.
    if (cutShortDone()) {
        --run_.calls;
        stop(ReplayOutcome::Kind::CutShort);
        return nullptr;
    }
    // With 900 calls recorded, call 901 ends the replay and the count goes back to 900.
    if (replay_.totalCalls && run_.calls > *replay_.totalCalls) {
        --run_.calls;
        if (allChecked()) {
            stop(ReplayOutcome::Kind::Completed);
        } else {
            stop(ReplayOutcome::Kind::Departed,
                 "the recording ends with checkpoints the run has not reached");
        }
        return nullptr;
    }
    if (run_.calls > run_.lastMetCall + kMostCallsBetweenLines) {
        --run_.calls;
        stop(ReplayOutcome::Kind::Departed, "the recording's next line comes within " +
                                                std::to_string(kMostCallsBetweenLines) +
                                                " calls, the run has not reached it");
        return nullptr;
    }
    if (run_.input < replay_.inputs.size() && replay_.inputs[run_.input].call == run_.calls) {
        const ReplayInput& input = replay_.inputs[run_.input];
        // A mark may fall on any call, but a key, clock or wait input on another kind of call
        // shows that the run has left the recorded course.
        const bool fits = input.kind == InputKind::Mark ||
                          (input.kind == InputKind::Key && call == Call::Poll) ||
                          (input.kind == InputKind::Clock && call == Call::Clock) ||
                          (input.kind == InputKind::Wait && call == Call::Wait);
        if (!fits) {
            --run_.calls;
            stop(ReplayOutcome::Kind::Departed, "the recording's input on line " +
                                                    std::to_string(input.line) +
                                                    " meets another kind of call");
            outcome_.line = input.line;
            return nullptr;
        }
        // The place and time move on before paceTo, which may hold for long, so the viewer already
        // reports this input's time during the hold.
        ++run_.input;
        run_.lastMetCall = run_.calls;
        run_.ms = input.ms;
        if (input.kind == InputKind::Clock) {
            run_.clockMs = static_cast<std::uint32_t>(input.ms);
        }
        if (drive_ == Drive::Paced) {
            stage_->paceTo(input.ms);
        }
        setNextEvent();
        return &input;
    }
    // Nothing was due at this call, so the next look is set beyond it.
    setNextEvent();
    return nullptr;
}

void ReplayViewer::setScreenMode() {
    // ended_ is tested after arrive because this very call may end the replay, and then it must
    // not touch the canvas.
    if (arrive(Call::Other); ended_) {
        return;
    }
    canvas_->setScreenMode();
    run_.digest.frameDrawn();
}

void ReplayViewer::enterFullScreen() {
    if (arrive(Call::Other); ended_) {
        return;
    }
    // A seek that runs the start-up again leaves the display as the player set it.
    if (drive_ == Drive::Paced) {
        canvas_->enterFullScreen();
    }
}

void ReplayViewer::clearScreen() {
    if (arrive(Call::Other); ended_) {
        return;
    }
    canvas_->clearScreen();
    run_.digest.frameDrawn();
}

void ReplayViewer::drawLine(float x1, float y1, float x2, float y2, int color) {
    if (arrive(Call::Other); ended_) {
        return;
    }
    canvas_->drawLine(x1, y1, x2, y2, color);
    run_.digest.frameDrawn();
}

void ReplayViewer::setTextColor(int color) {
    if (arrive(Call::Other); ended_) {
        return;
    }
    // The digest is told only of calls that draw, and this one merely sets the colour for later
    // text.
    canvas_->setTextColor(color);
}

void ReplayViewer::locateCursor(int row, int column) {
    if (arrive(Call::Other); ended_) {
        return;
    }
    canvas_->locateCursor(row, column);
}

void ReplayViewer::printText(std::string_view text) {
    if (arrive(Call::Other); ended_) {
        return;
    }
    canvas_->printText(text);
    run_.digest.frameDrawn();
}

std::string ReplayViewer::pollKey() {
    const ReplayInput* input = arrive(Call::Poll);
    if (ended_) {
        // A move key ends every phase that waits for keys: the selection page's, the race's.
        return "6";
    }
    if (drive_ == Drive::Paced) {
        stage_->poll();
    }
    // A mark can also be met at a poll and gives the game no key.
    if (input != nullptr && input->kind == InputKind::Key) {
        ++run_.keys;
        return std::string(input->keyText());
    }
    return {};
}

void ReplayViewer::waitSeconds(double /*seconds*/) {
    // The wait lasts as long as it did in the recording: its input paces it.
    arrive(Call::Wait);
}

float ReplayViewer::readClock() {
    arrive(Call::Clock);
    // The time is that of the last clock input met, so a reading without an input of its own
    // repeats it, also after the end.
    return clockReadingAt(run_.clockMs + replay_.startTimeOfDayMs);
}

void ReplayViewer::reseed(double seed) {
    if (arrive(Call::Other); ended_) {
        return;
    }
    canvas_->reseed(seed);
}

float ReplayViewer::nextRandom() {
    // After the end the generator is left alone, so its state stays where the replay stopped.
    if (arrive(Call::Other); ended_) {
        return 0;
    }
    return canvas_->nextRandom();
}

}  // namespace racer
