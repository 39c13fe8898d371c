/*
 * Plays the game against a recording, answering its polls and clock readings from the file and
 * comparing digests as phases end. Platform calls go through arrive, which numbers them and enters
 * meet once nextEvent_ is reached; meet takes the input due at that call, and setNextEvent picks
 * the next call worth stopping at. The game loop must report finished phases to afterPhase, which
 * checks the digest and moves the pass on. Both paths share the queue, calls_ and lastMetCall_. An
 * ending hands a ReplayOutcome to the stage and never returns to the game; verifyReplay sets this
 * up headless.
 */
#include "replay/ReplayPlayer.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <utility>

#include "game/GameLoop.h"
#include "game/core/GameState.h"
#include "platform/headless/ScriptedPlatform.h"
#include "platform/shared/GameClock.h"

namespace racer {

namespace {

// What the recording says happened at a call, for messages.
constexpr std::array<std::string_view, 4> kInputNames{"a key", "a clock reading", "a wait",
                                                      "a time mark"};

// The table follows the order of InputKind, so Wait (2) gives "a wait"; a kind added without a
// name makes at() throw.
std::string_view inputName(InputKind kind) {
    return kInputNames.at(static_cast<std::size_t>(kind));
}

// The state before the first phase ends: StartUp sets its numbers after its two calls.
const GameState kStateAtStart{};

}  // namespace

std::string describe(const ReplayOutcome& outcome) {
    const auto count = [](std::uint64_t n, std::string_view one, std::string_view many) {
        return std::to_string(n) + " " + std::string(n == 1 ? one : many);
    };
    const std::string counts =
        count(outcome.passes, "pass", "passes") + " and " + count(outcome.keys, "key", "keys");
    switch (outcome.kind) {
        case ReplayOutcome::Kind::Completed: {
            std::string line = "verified " + counts;
            if (!outcome.allChecked()) {
                // At least one of the two counts is above zero here, so the list cannot stay
                // empty: 2 keys and 1 clock reading give "2 keys and 1 clock reading ... are", a
                // lone key gives "1 key ... is".
                std::string unchecked;
                if (outcome.uncheckedKeys > 0) {
                    unchecked = count(outcome.uncheckedKeys, "key", "keys");
                }
                if (outcome.uncheckedClocks > 0) {
                    unchecked += std::string(unchecked.empty() ? "" : " and ") +
                                 count(outcome.uncheckedClocks, "clock reading", "clock readings");
                }
                const bool one = outcome.uncheckedKeys + outcome.uncheckedClocks == 1;
                line += "; " + unchecked + " after the last checkpoint " + (one ? "is" : "are") +
                        " unchecked (a version 1 file)";
            }
            return line;
        }
        case ReplayOutcome::Kind::CutShort:
            return "line " + std::to_string(outcome.line) +
                   ": the file is cut short (it has no closing line); the " + counts +
                   " up to there match";
        case ReplayOutcome::Kind::Unchecked:
            return "line " + std::to_string(outcome.line) + ": pass " +
                   std::to_string(outcome.pass) + " has no checkpoint for its phase " +
                   std::string(phaseName(outcome.phase)) +
                   ", though the recording goes on: checkpoints were removed, trimmed or moved, "
                   "and nothing from there on can be verified";
        case ReplayOutcome::Kind::Unreadable:
            return "line " + std::to_string(outcome.line) + ": " + outcome.how;
        case ReplayOutcome::Kind::Departed:
            break;
    }
    return "line " + std::to_string(outcome.line) +
           ": the run departs from the recording at pass " + std::to_string(outcome.pass) +
           ", phase " + std::string(phaseName(outcome.phase)) + ": " + outcome.how;
}

// The stage is asked for its platform once, here, so it has to keep the same one for the whole
// replay.
ReplayPlayer::ReplayPlayer(ReplayQueue replay, ReplayStage& stage)
    : replay_(std::move(replay)), stage_(&stage), platform_(&stage.platform()) {}

bool ReplayPlayer::allChecked() {
    // Nothing beyond the pass that runs, and all of its checkpoint met.
    const ReplayCheckpoint* checkpoint = replay_.checkpoint(pass_);
    const bool all = !replay_.anyCheckpointAfter(pass_) &&
                     (checkpoint == nullptr || phasesChecked_ == checkpoint->digestCount);
    // Looking for later checkpoints may read on into a fault, which would otherwise look like the
    // end of the file; ending here keeps endIfCutShortDone from calling a faulty file merely cut
    // short.
    endIfUnreadable();
    return all;
}

int ReplayPlayer::nextLine() {
    int line = std::numeric_limits<int>::max();
    if (const ReplayInput* input = replay_.nextInput()) {
        line = input->line;
    }
    if (const ReplayCheckpoint* checkpoint = replay_.checkpoint(pass_)) {
        line = std::min(line, checkpoint->line);
    }
    return line == std::numeric_limits<int>::max() ? replay_.lastLine() : line;
}

// Has to follow a query of the queue whose empty answer matters, since a null pointer means either
// that the file has no more or that reading stopped at a fault.
void ReplayPlayer::endIfUnreadable() {
    if (const auto& error = replay_.error()) {
        ReplayOutcome outcome;
        outcome.kind = ReplayOutcome::Kind::Unreadable;
        outcome.passes = passesMatched_;
        outcome.keys = keys_;
        outcome.line = error->line;
        outcome.pass = pass_;
        outcome.phase = running_;
        outcome.how = error->what;
        stage_->end(outcome);
        std::abort();
    }
}

void ReplayPlayer::end(ReplayOutcome::Kind kind) {
    ReplayOutcome outcome;
    outcome.kind = kind;
    outcome.passes = passesMatched_;
    // Counts the keys before the last matching digest, not keys_: a cut-short file may hold keys
    // after its last checkpoint, and the message says that the counted ones match.
    outcome.keys = keysChecked_;
    outcome.line = replay_.lastLine();
    stage_->end(outcome);
    // A virtual call is not known to end the run, though every stage's end does.
    std::abort();
}

void ReplayPlayer::depart(std::uint64_t pass, GamePhase phase, std::string how, int line) {
    ReplayOutcome outcome;
    outcome.kind = ReplayOutcome::Kind::Departed;
    outcome.passes = passesMatched_;
    outcome.keys = keys_;
    outcome.line = line;
    outcome.pass = pass;
    outcome.phase = phase;
    outcome.how = std::move(how);
    stage_->end(outcome);
    std::abort();
}

void ReplayPlayer::departHere(std::string how, int line) {
    // pass_ moves on once a SceneRedraw has run; the one that runs already begins the next.
    depart(running_ == GamePhase::SceneRedraw ? pass_ + 1 : pass_, running_, std::move(how), line);
}

void ReplayPlayer::endCompleted() {
    // Arrived at the call after the recording's last: the state stands as it did when the
    // recording closed.
    const std::uint64_t lastCall = calls_ - 1;
    if (const auto& recorded = replay_.finalDigest()) {
        // Before the first phase ends there is no state_ yet, so a recording that closed that
        // early is compared over kStateAtStart.
        const std::uint64_t digest =
            digest_.closing(running_, state_ != nullptr ? *state_ : kStateAtStart, lastCall,
                            platform_->random().state(), platform_->frame());
        if (digest != *recorded) {
            depart(running_ == GamePhase::SceneRedraw ? pass_ + 1 : pass_, running_,
                   "the frame or the state at the recording's last call (" +
                       std::to_string(lastCall) + ") differs from the closing line's digest",
                   replay_.lastLine());
        }
        // The matching final digest covers the run up to its last call, so nothing stays unchecked
        // and both differences below become 0. Without one, 5 keys replayed and 3 checked leave 2
        // unchecked.
        keysChecked_ = keys_;
        clocksChecked_ = clocks_;
    }
    ReplayOutcome outcome;
    outcome.kind = ReplayOutcome::Kind::Completed;
    outcome.passes = passesMatched_;
    outcome.keys = keysChecked_;
    outcome.uncheckedKeys = keys_ - keysChecked_;
    outcome.uncheckedClocks = clocks_ - clocksChecked_;
    outcome.line = replay_.lastLine();
    stage_->end(outcome);
    std::abort();
}

void ReplayPlayer::requireChecked(GamePhase ran) {
    // A version 1 recording closed between a phase's last call and its digest counts that call
    // and has no digest for it: only a phase that ends at the recording's last call may lack
    // one. Version 2 closes between calls, after the digests of every phase that ended.
    const auto& totalCalls = replay_.totalCalls();
    // For a version 1 file of 500 calls, a phase ending at call 500 may lack its digest, while one
    // ending at call 480 ends the replay as Unchecked.
    if (!totalCalls || (replay_.version() < kFinalDigestVersion && calls_ >= *totalCalls)) {
        return;
    }
    ReplayOutcome outcome;
    outcome.kind = ReplayOutcome::Kind::Unchecked;
    outcome.passes = passesMatched_;
    outcome.keys = keys_;
    outcome.line = nextLine();
    outcome.pass = pass_;
    outcome.phase = ran;
    stage_->end(outcome);
    std::abort();
}

void ReplayPlayer::endIfCutShortDone() {
    // nextInput comes first because it may read the file to its end, and until then a missing
    // total says nothing about a closing line.
    if (replay_.nextInput() == nullptr && !replay_.totalCalls() && allChecked()) {
        end(ReplayOutcome::Kind::CutShort);
    }
}

// Checks the endings before the input, so that a call past the recording's last is never matched
// or carried out. Returns the input met at this call, or null when the call was only a limit to
// look at again.
const ReplayInput* ReplayPlayer::meet(Call call) {
    endIfCutShortDone();
    const ReplayInput* next = replay_.nextInput();
    endIfUnreadable();
    const auto& totalCalls = replay_.totalCalls();
    if (totalCalls && calls_ > *totalCalls) {
        if (!allChecked()) {
            departHere("the recording ends at call " + std::to_string(*totalCalls) +
                           " with checkpoints the run has not reached",
                       nextLine());
        }
        endCompleted();
    }
    // A gap of exactly kMostCallsBetweenLines is still allowed; one call more is a departure. This
    // bounds a run that loops without meeting the file.
    if (calls_ > lastMetCall_ + kMostCallsBetweenLines) {
        departHere("the recording's next line comes within " +
                       std::to_string(kMostCallsBetweenLines) +
                       " calls, the run has not reached it",
                   nextLine());
    }
    if (next != nullptr && next->call == calls_) {
        // A mark fits whatever call it lands on, as it records only time. The other kinds carry an
        // answer or a pace that a single kind of call can take.
        const bool fits = next->kind == InputKind::Mark ||
                          (next->kind == InputKind::Key && call == Call::Poll) ||
                          (next->kind == InputKind::Clock && call == Call::Clock) ||
                          (next->kind == InputKind::Wait && call == Call::Wait);
        if (!fits) {
            constexpr std::array<std::string_view, 4> kCallNames{
                "polls the keyboard", "reads the clock", "waits",
                "draws, prints or takes a random number"};
            departHere("the recording has " + std::string(inputName(next->kind)) + " at call " +
                           std::to_string(calls_) + ", where the run " +
                           std::string(kCallNames.at(static_cast<std::size_t>(call))),
                       next->line);
        }
        // A recording writes a pass's inputs before its checkpoint: one after it is out of
        // place, whatever the checksums say.
        const std::uint64_t runningPass = running_ == GamePhase::SceneRedraw ? pass_ + 1 : pass_;
        if (const ReplayCheckpoint* own = replay_.checkpoint(runningPass);
            own != nullptr && own->line < next->line) {
            departHere("the recording's checkpoint of pass " + std::to_string(runningPass) +
                           " on line " + std::to_string(own->line) +
                           " is out of place: it comes before this input of its pass",
                       next->line);
        }
        endIfUnreadable();
        // Copied before the pop, because the caller reads the key after this returns, when the
        // queue has already moved on.
        met_ = *next;
        replay_.popInput();
        lastMetCall_ = calls_;
        // Pacing comes before the answer, so that a key or a new clock value reaches the game no
        // earlier than it did in the recording.
        stage_->paceTo(met_.ms);
        if (met_.kind == InputKind::Clock) {
            // The cast keeps the value modulo 2^32: 4294967396 ms becomes 100.
            clockMs_ = static_cast<std::uint32_t>(met_.ms);
            ++clocks_;
        }
        next = replay_.nextInput();
        endIfUnreadable();
        // The next call at which anything of the above can happen.
        setNextEvent(next);
        return &met_;
    }
    setNextEvent(next);
    return nullptr;
}

// Picks the earliest call at which meet could act, and arrive lets the calls before it pass with
// one comparison. With the last line met at call 100, the limit is call 1048677, unless an input
// or the recording's end comes sooner.
void ReplayPlayer::setNextEvent(const ReplayInput* next) {
    nextEvent_ = lastMetCall_ + kMostCallsBetweenLines + 1;
    if (const auto& totalCalls = replay_.totalCalls()) {
        // One past the last call: a recording of 500 calls ends on arriving at 501, once call 500
        // has had its full effect on the frame and the random generator.
        nextEvent_ = std::min(nextEvent_, *totalCalls + 1);
    } else if (next == nullptr) {
        // Cut short, its inputs used up: the end may come at any call.
        nextEvent_ = calls_ + 1;
    }
    if (next != nullptr) {
        nextEvent_ = std::min(nextEvent_, next->call);
    }
}

// In this and the other drawing methods arrive goes first, since it may end the replay and the
// closing digest must see the frame without this call. digest_ hears of the drawing afterwards,
// when the frame has changed.
void ReplayPlayer::setScreenMode() {
    arrive(Call::Other);
    platform_->setScreenMode();
    digest_.frameDrawn();
}

void ReplayPlayer::enterFullScreen() {
    arrive(Call::Other);
    platform_->enterFullScreen();
}

void ReplayPlayer::clearScreen() {
    arrive(Call::Other);
    platform_->clearScreen();
    digest_.frameDrawn();
}

void ReplayPlayer::drawLine(float x1, float y1, float x2, float y2, int color) {
    arrive(Call::Other);
    platform_->drawLine(x1, y1, x2, y2, color);
    digest_.frameDrawn();
}

// Changes no pixel by itself, so digest_ is not told of a drawing, but it still counts: a skipped
// call would shift the later call numbers against the file.
void ReplayPlayer::setTextColor(int color) {
    arrive(Call::Other);
    platform_->setTextColor(color);
}

void ReplayPlayer::locateCursor(int row, int column) {
    arrive(Call::Other);
    platform_->locateCursor(row, column);
}

void ReplayPlayer::printText(std::string_view text) {
    arrive(Call::Other);
    platform_->printText(text);
    digest_.frameDrawn();
}

std::string ReplayPlayer::pollKey() {
    const ReplayInput* input = arrive(Call::Poll);
    stage_->poll();
    // The kind is tested because a time mark may also fall on a poll; it must neither count as a
    // key nor be answered as one. A poll without a key input returns the empty string, as it did
    // in the recording.
    if (input != nullptr && input->kind == InputKind::Key) {
        ++keys_;
        return std::string(input->keyText());
    }
    return {};
}

void ReplayPlayer::waitSeconds(double /*seconds*/) {
    // The wait lasts as long as it did in the recording: its input paces it.
    arrive(Call::Wait);
}

// meet has already stored a changed reading in clockMs_, so the input itself is not needed;
// without one, the last value repeats. The sum wraps in 32 bits: 4000000000 + 500000000 gives
// 205032704.
float ReplayPlayer::readClock() {
    arrive(Call::Clock);
    return clockReadingAt(clockMs_ + replay_.startTimeOfDayMs());
}

void ReplayPlayer::reseed(double seed) {
    arrive(Call::Other);
    platform_->reseed(seed);
}

// Random numbers are not in the file: the stage's generator produces them again, and its state
// goes into the digests, so that a diverging sequence shows up there.
float ReplayPlayer::nextRandom() {
    arrive(Call::Other);
    return platform_->nextRandom();
}

// Must run once after each phase, in order. A SceneRedraw first closes the pass before it and then
// counts as phase 0 of the new one.
void ReplayPlayer::afterPhase(GamePhase ran, GamePhase next, const GameState& state) {
    state_ = &state;
    // Computed even for a phase that has no recorded digest, because the closing digest continues
    // the same chain.
    const std::uint8_t digest =
        digest_.next(ran, state, calls_, platform_->random().state(), platform_->frame());
    if (ran == GamePhase::SceneRedraw) {
        const ReplayCheckpoint* ended = replay_.checkpoint(pass_);
        // The old pass is over, so digests left in its checkpoint mean the run skipped phases: 5
        // checked out of 6 departs here.
        if (ended != nullptr && phasesChecked_ < ended->digestCount) {
            depart(pass_ + 1, ran,
                   "the recording's pass " + std::to_string(pass_) + " has " +
                       std::to_string(ended->digestCount) + " phases, the run's " +
                       std::to_string(phasesChecked_),
                   ended->line);
        }
        if (const ReplayInput* unmet = replay_.nextInput();
            ended != nullptr && unmet != nullptr && unmet->line < ended->line) {
            depart(pass_ + 1, ran,
                   "the recording's checkpoint of pass " + std::to_string(pass_) + " on line " +
                       std::to_string(ended->line) +
                       " is out of place: it comes after an input the run did not meet in that "
                       "pass",
                   unmet->line);
        }
        endIfUnreadable();
        ++pass_;
        // Reset before the lookup below, so that the SceneRedraw just run is compared with digest
        // 0 of the new pass.
        phasesChecked_ = 0;
        replay_.dropCheckpointsBefore(pass_);
    }
    const ReplayCheckpoint* checkpoint = replay_.checkpoint(pass_);
    endIfUnreadable();
    if (checkpoint == nullptr) {
        requireChecked(ran);
    } else if (phasesChecked_ == checkpoint->digestCount) {
        // The last checkpoint may stop within its pass: the recording ended there.
        if (replay_.anyCheckpointAfter(pass_)) {
            depart(pass_, ran,
                   "the recording's pass " + std::to_string(pass_) + " has only " +
                       std::to_string(checkpoint->digestCount) + " phases",
                   checkpoint->line);
        }
        endIfUnreadable();
        requireChecked(ran);
    } else {
        if (replay_.digest(*checkpoint, phasesChecked_) != digest) {
            depart(pass_, ran, "the frame or the state differs from the recording's checkpoint",
                   checkpoint->line);
        }
        ++phasesChecked_;
        // nextEvent_ is left as it was, which is harmless: meet is then entered too early, finds
        // nothing due and sets a later limit from this call.
        lastMetCall_ = calls_;
        // What the run took from the file before this digest has now been checked through its
        // effect on the state.
        keysChecked_ = keys_;
        clocksChecked_ = clocks_;
        if (phasesChecked_ == checkpoint->digestCount) {
            // Passes count from 0, so finishing pass 0 makes one matched pass.
            passesMatched_ = pass_ + 1;
        }
    }
    // Changed only after the checks, so that a fault found above is reported in the phase that
    // just ran.
    running_ = next;
    // The last line of a cut-short file may be the checkpoint just met, so the end is looked for
    // here and not left to the next call.
    endIfCutShortDone();
}

namespace {

// Headless: the scripted backend draws, nothing paces, and the end leaves the game by an
// exception that verifyReplay catches.
class HeadlessStage final : public ReplayStage {
  public:
    struct Ended {
        ReplayOutcome outcome;
    };

    PlatformCore& platform() override { return platform_; }
    void poll() override {}
    void paceTo(std::uint64_t /*recordedMs*/) override {}
    // The exception unwinds through the game code up to verifyReplay, so the abort that follows
    // each call of end in the player is not reached.
    [[noreturn]] void end(const ReplayOutcome& outcome) override { throw Ended{outcome}; }

  private:
    ScriptedPlatform platform_;
};

}  // namespace

// The outcome arrives by way of the catch, since the player reports its endings by
// HeadlessStage::end, which throws; other exceptions pass on to the caller.
ReplayOutcome verifyReplay(ReplayQueue replay, const PhaseObserver& watch, FramePixels* lastFrame) {
    // Declared before the player, which points into it, and outside the try, so that the frame can
    // still be read in the catch.
    HeadlessStage stage;
    ReplayPlayer player(std::move(replay), stage);
    GameState state;
    try {
        runGame(state, player, [&](GamePhase ran, GamePhase next, const GameState& s) {
            // Comes before the observer, so a phase at which the replay ends, by a mismatch or a
            // cut-short file, is not passed on to it.
            player.afterPhase(ran, next, s);
            if (watch) {
                watch(ran, next, s);
            }
        });
    } catch (const HeadlessStage::Ended& ended) {
        // Taken for every kind of ending, so after a departure the caller gets the picture as it
        // stood when the run stopped.
        if (lastFrame != nullptr) {
            stage.platform().frame().snapshot(*lastFrame);
        }
        return ended.outcome;
    }
}

}  // namespace racer
