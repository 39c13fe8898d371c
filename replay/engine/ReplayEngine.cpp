/*
 * Runs the game phase by phase with itself as the game's platform, and holds the run against a
 * recording. Calls are counted, and meet looks at those on which an input, a limit or the end may
 * fall; drawing and random numbers go on to the stage's canvas. After a phase, checkPhase compares
 * a digest of the run with the recording's and moves on to the next phase. The end is reported
 * through stop, which mutes the rest of the phase instead of throwing. In files whose digests do
 * not cover input lines, a matched pass is run again without its keys, one at a time, to find
 * those that changed nothing.
 */
#include "replay/engine/ReplayEngine.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "platform/shared/GameClock.h"

namespace racer {

namespace {

// What the recording says happened at a call, for messages.
constexpr std::array<std::string_view, 4> kInputNames{"a key", "a clock reading", "a wait",
                                                      "a time mark"};

// The enum's value indexes the table, so kInputNames and InputKind must keep the same order.
std::string_view inputName(InputKind kind) {
    return kInputNames.at(static_cast<std::size_t>(kind));
}

// The state before the first phase ends, as the recorder's closing line takes it.
const GameState kStateAtStart{};

// A move key ends every phase that waits for keys (the selection page's, the race's): what a
// muted poll returns, so that the phase that runs when a replay ends runs out.
constexpr std::string_view kRunOutKey = "6";

// One pass of a file again, for a trial of a key away: the inputs the pass met, then the
// file's next input, the pass's checkpoint and what the file says of its end.
class PassAgain final : public ReplaySource {
  public:
    PassAgain(const ReplaySource& file, std::uint64_t pass, std::vector<ReplayInput> inputs,
              const ReplayInput* after, std::optional<ReplayCheckpoint> own,
              std::vector<std::uint8_t> digests, std::optional<ReplayCheckpoint> next)
        : file_(&file),
          pass_(pass),
          inputs_(std::move(inputs)),
          own_(own),
          digests_(std::move(digests)),
          next_(next) {
        // Copied, because the trial uses this input up through popInput while the file's own place
        // must stay where it is.
        if (after != nullptr) {
            after_ = *after;
        }
        // The digests handed in begin at this pass's first phase, so the index into the file's
        // digests is set back. With firstDigest 40, phase 3 is digest 43 in the file and digest 3
        // here.
        if (own_) {
            own_->firstDigest = 0;
        }
    }

    [[nodiscard]] std::uint32_t startTimeOfDayMs() const override {
        return file_->startTimeOfDayMs();
    }
    [[nodiscard]] int version() const override { return file_->version(); }
    const ReplayInput* nextInput() override {
        if (at_ < inputs_.size()) {
            return &inputs_[at_];
        }
        // Past the pass's own inputs the file's next one is still shown: a trial that goes on
        // calling beyond the pass meets it, as the real run would.
        return after_ ? &*after_ : nullptr;
    }
    void popInput() override {
        if (at_ < inputs_.size()) {
            ++at_;
        } else {
            after_.reset();
        }
    }
    std::optional<ReplayCheckpoint> checkpoint(std::uint64_t pass) override {
        if (pass == pass_) {
            return own_;
        }
        // The following pass's checkpoint is known too, so that the trial can tell a recording
        // that goes on from one that ends here.
        return pass == pass_ + 1 ? next_ : std::nullopt;
    }
    [[nodiscard]] std::uint8_t digest(const ReplayCheckpoint& checkpoint,
                                      std::size_t phase) const override {
        // Only the pass's own digests are asked: the trial ends where the next pass begins.
        const std::size_t at = checkpoint.firstDigest + phase;
        return checkpoint.pass == pass_ && at < digests_.size() ? digests_[at] : 0;
    }
    void dropCheckpointsBefore(std::uint64_t /*pass*/) override {}
    bool keyBefore(int /*line*/) override { return false; }
    [[nodiscard]] const std::optional<std::uint64_t>& totalCalls() const override {
        // The file's own closing values, so that a trial of the last pass ends at the same call
        // and against the same final digest as the run did.
        return file_->totalCalls();
    }
    [[nodiscard]] const std::optional<std::uint64_t>& finalDigest() const override {
        return file_->finalDigest();
    }
    [[nodiscard]] int lastLine() const override { return file_->lastLine(); }
    [[nodiscard]] const std::optional<ReplayFileError>& error() const override { return noError_; }

  private:
    const ReplaySource* file_;
    std::uint64_t pass_;
    std::vector<ReplayInput> inputs_;
    std::size_t at_ = 0;
    std::optional<ReplayInput> after_;
    std::optional<ReplayCheckpoint> own_;
    std::vector<std::uint8_t> digests_;
    std::optional<ReplayCheckpoint> next_;
    std::optional<ReplayFileError> noError_;
};

}  // namespace

// Puts an outcome into one line of text. Completed starts with "verified"; the other kinds start
// with the line of the file they concern.
std::string describe(const ReplayOutcome& outcome) {
    const auto count = [](std::uint64_t n, std::string_view one, std::string_view many) {
        return std::to_string(n) + " " + std::string(n == 1 ? one : many);
    };
    const std::string counts =
        count(outcome.passes, "pass", "passes") + " and " + count(outcome.keys, "key", "keys");
    switch (outcome.kind) {
        case ReplayOutcome::Kind::Completed: {
            std::string line = "verified " + counts;
            // For example, 3 passes, 1 key, 1 unchecked key and 2 unchecked clock readings give
            // "verified 3 passes and 1 key; 1 key and 2 clock readings after the last checkpoint
            // are unchecked (a version 1 file)".
            if (!outcome.allChecked()) {
                std::string unchecked;
                if (outcome.uncheckedKeys > 0) {
                    unchecked = count(outcome.uncheckedKeys, "key", "keys");
                }
                if (outcome.uncheckedClocks > 0) {
                    unchecked += std::string(unchecked.empty() ? "" : " and ") +
                                 count(outcome.uncheckedClocks, "clock reading", "clock readings");
                }
                // The verb follows the sum of both counts: one key alone takes "is", one key and
                // one clock reading take "are".
                const bool one = outcome.uncheckedKeys + outcome.uncheckedClocks == 1;
                if (!unchecked.empty()) {
                    line += "; " + unchecked + " after the last checkpoint " +
                            (one ? "is" : "are") + " unchecked (a version 1 file)";
                }
                if (outcome.keysWithoutEffect > 0) {
                    const bool single = outcome.keysWithoutEffect == 1;
                    line += "; " + count(outcome.keysWithoutEffect, "key", "keys") +
                            (single ? " had no effect and no check covers it"
                                    : " had no effect and no check covers them") +
                            " (a version " + std::to_string(outcome.version) + " file)";
                }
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
            // Left to the return after the switch, so that a path through the function always ends
            // in a value.
            break;
    }
    return "line " + std::to_string(outcome.line) +
           ": the run departs from the recording at pass " + std::to_string(outcome.pass) +
           ", phase " + std::string(phaseName(outcome.phase)) + ": " + outcome.how;
}

// The first event must be known before the game's first call, since calls below it are passed
// through without a look at the source.
ReplayEngine::ReplayEngine(ReplaySource& source, ReplayStage& stage)
    : source_(&source), stage_(&stage), canvas_(&stage.platform()) {
    setNextEvent(source_->nextInput());
}

// Runs one phase and checks it. After the end it does nothing, so the outcome and state stay as
// stop left them.
void ReplayEngine::runPhase(Drive drive) {
    if (ended_) {
        return;
    }
    drive_ = drive;
    // Before atBoundary is cleared: the copy kept for trials has to say that it stands at a
    // boundary.
    if (run_.atBoundary) {
        keepPassStart();
    }
    run_.atBoundary = false;
    const GamePhase ran = run_.phase;
    const GamePhase next = racer::runPhase(ran, run_.state, *this);
    // stop was called during the phase. The game went on changing the state until the phase
    // returned, so the copy made at the stop is put back, and the phase is not checked.
    if (ended_) {
        // The rest of the phase ran muted.
        run_.state = stoppedState_;
    } else {
        checkPhase(ran, next);
        // SceneRedraw opens a pass, so a phase that leads to it closes one. The pass number has
        // not moved yet: when pass 0 ends, run_.pass is still 0 and the boundary reached is 1.
        if (!ended_ && next == GamePhase::SceneRedraw) {
            run_.boundary = run_.pass + 1;
            run_.atBoundary = true;
        }
    }
    // A pass that matched to its end, or a run that ended matching.
    if (run_.atBoundary || (ended_ && outcome_.matched())) {
        tryKeysAway();
    }
}

// Keeps what is needed to run the coming pass again: the run, screen, generator and recorded
// digests. Called at a boundary, before the pass's first phase; meet adds the inputs as they come.
void ReplayEngine::keepPassStart() {
    passStart_.reset();
    // A trial must not start trials of its own, and from kInputDigestVersion on the digest takes
    // in the input lines themselves, so a key needs no trial.
    if (trial_ || source_->version() >= kInputDigestVersion) {
        return;
    }
    const std::uint64_t pass = runningPass();
    const std::optional<ReplayCheckpoint> own = source_->checkpoint(pass);
    // The copy is spared when no key lies ahead of the pass's checkpoint. Without a checkpoint the
    // whole rest of the file counts.
    if (!source_->keyBefore(own ? own->line : std::numeric_limits<int>::max())) {
        return;
    }
    PassStart start{run_, canvas_->screen(), canvas_->random().state(), own, {}, {}};
    if (own) {
        for (std::size_t phase = 0; phase < own->digestCount; ++phase) {
            start.digests.push_back(source_->digest(*own, phase));
        }
    }
    passStart_ = std::move(start);
}

// Tries the keys of the pass just matched, one at a time, and counts those whose absence changes
// nothing.
void ReplayEngine::tryKeysAway() {
    if (!passStart_) {
        return;
    }
    // Only keys counted as checked are tried: a version 1 file's keys after its last checkpoint
    // are told as unchecked already.
    std::uint64_t key = passStart_->run.keys;
    for (std::size_t i = 0; i < passStart_->inputs.size(); ++i) {
        if (passStart_->inputs[i].kind != InputKind::Key) {
            continue;
        }
        // key numbers the keys over the whole run. With 5 keys before the pass and 2 in it, they
        // are numbers 5 and 6; if keysChecked is 6, number 5 is tried and number 6 is not.
        if (key++ < run_.keysChecked && hadNoEffect(i)) {
            ++run_.keysWithoutEffect;
            // At the end the outcome has already been built from the earlier counts, so the key is
            // moved there by hand from the verified ones to those without effect. While the run
            // goes on, ending does this later from run_.
            if (ended_) {
                outcome_.keysWithoutEffect = run_.keysWithoutEffect;
                outcome_.keys -= std::min<std::uint64_t>(outcome_.keys, 1);
            }
        }
    }
    passStart_.reset();
}

// Runs the kept pass in a second engine on a headless stage, with the key at this index of the
// pass's inputs held back, and tells whether the run comes out the same.
bool ReplayEngine::hadNoEffect(std::size_t key) {
    const PassStart& start = *passStart_;
    // The kept run stands before its first phase. At SceneRedraw the pass number is still that of
    // the pass before; at the very start it is already right.
    const std::uint64_t pass =
        start.run.phase == GamePhase::SceneRedraw ? start.run.pass + 1 : start.run.pass;
    PassAgain again(*source_, pass, start.inputs, ended_ ? nullptr : source_->nextInput(),
                    start.checkpoint, start.digests,
                    ended_ ? std::nullopt : source_->checkpoint(pass + 1));
    HeadlessStage stage;
    // restore puts back the run but not the canvas, so screen and generator have to be set on the
    // stage first.
    stage.platform().screen() = start.screen;
    stage.platform().random().setState(start.random);
    ReplayEngine trial(again, stage);
    trial.trial_ = true;
    // Inputs are numbered over the whole run: with 20 met before the pass, index 3 of the pass is
    // input 23.
    trial.withheld_ = start.run.inputsMet + key;
    trial.restore(start.run);
    // The trial starts on a boundary, so standing on one is not enough to stop: the boundary must
    // lie beyond the one it started from.
    while (!trial.ended() &&
           !(trial.run().atBoundary && trial.run().boundary > start.run.boundary)) {
        trial.runPhase(Drive::Headless);
    }
    if (ended_) {
        // The last pass: the run ends as the recording's did without the key.
        return trial.ended() && trial.outcome().matched();
    }
    // Digests of these versions leave out the input lines, so the held-back key does not itself
    // make them differ; a difference comes from what the key did. Calls and inputs met must agree
    // too, or the trial stands elsewhere in the recording.
    return !trial.ended() && trial.run().digest == run_.digest && trial.run().calls == run_.calls &&
           trial.run().inputsMet == run_.inputsMet;
}

// Goes on from a kept run. The source must already stand at that run's next input, and the canvas
// must hold its screen and generator, since neither is touched here.
void ReplayEngine::restore(const ReplayRun& run) {
    run_ = run;
    ended_ = false;
    outcome_ = {};
    passStart_.reset();
    setNextEvent(source_->nextInput());
}

// run_.pass moves on in checkPhase, after SceneRedraw has run. While that phase still runs, the
// pass it belongs to is therefore one higher.
std::uint64_t ReplayEngine::runningPass() const {
    return run_.phase == GamePhase::SceneRedraw ? run_.pass + 1 : run_.pass;
}

// True when the recording has no digest left that the run has not matched: no later checkpoint,
// and this pass's, if there is one, used to its last phase.
bool ReplayEngine::allChecked() {
    const std::optional<ReplayCheckpoint> checkpoint = source_->checkpoint(run_.pass);
    return !source_->anyCheckpointAfter(run_.pass) &&
           (!checkpoint || run_.phasesChecked == checkpoint->digestCount);
}

// Without a closing line the number of calls is unknown, so such a file ends where its inputs and
// digests are both used up.
bool ReplayEngine::cutShortDone() {
    return source_->nextInput() == nullptr && !source_->totalCalls() && allChecked();
}

int ReplayEngine::nextLine() {
    int line = std::numeric_limits<int>::max();
    if (const ReplayInput* input = source_->nextInput()) {
        line = input->line;
    }
    if (const std::optional<ReplayCheckpoint> checkpoint = source_->checkpoint(run_.pass)) {
        line = std::min(line, checkpoint->line);
    }
    return line == std::numeric_limits<int>::max() ? source_->lastLine() : line;
}

ReplayOutcome ReplayEngine::ending(ReplayOutcome::Kind kind) const {
    ReplayOutcome outcome;
    outcome.kind = kind;
    outcome.passes = run_.passesMatched;
    // Keys found to have no effect are not counted as verified; the minimum keeps the unsigned
    // difference from wrapping.
    outcome.keys = run_.keysChecked - std::min(run_.keysChecked, run_.keysWithoutEffect);
    outcome.keysWithoutEffect = run_.keysWithoutEffect;
    outcome.version = source_->version();
    outcome.line = source_->lastLine();
    outcome.pass = run_.pass;
    outcome.phase = run_.phase;
    return outcome;
}

ReplayOutcome ReplayEngine::departure(std::uint64_t pass, GamePhase phase, std::string how,
                                      int line) const {
    ReplayOutcome outcome;
    outcome.kind = ReplayOutcome::Kind::Departed;
    outcome.passes = run_.passesMatched;
    outcome.keys = run_.keys;
    outcome.line = line;
    outcome.pass = pass;
    outcome.phase = phase;
    outcome.how = std::move(how);
    return outcome;
}

ReplayOutcome ReplayEngine::fault(int line, std::string how) const {
    ReplayOutcome outcome;
    outcome.kind = ReplayOutcome::Kind::Unreadable;
    outcome.passes = run_.passesMatched;
    outcome.keys = run_.keys;
    outcome.line = line;
    outcome.pass = run_.pass;
    outcome.phase = run_.phase;
    outcome.how = std::move(how);
    return outcome;
}

// Ends the run where it stands. The game is still inside a phase when a call leads here, so the
// state is copied now and runPhase puts it back after the phase returns.
void ReplayEngine::stop(ReplayOutcome outcome) {
    ended_ = true;
    outcome_ = std::move(outcome);
    run_.atBoundary = false;
    stoppedState_ = run_.state;
    // Every later call meets the end at once.
    nextEvent_ = 0;
}

// The call was counted on arrival but is not made, so the count goes back first: a run stopped at
// call 501 reports 500.
void ReplayEngine::stopAtCall(ReplayOutcome outcome) {
    --run_.calls;
    stop(std::move(outcome));
}

// The source reads ahead as it is asked, so an error can appear after a look at an input or a
// checkpoint. It is therefore asked for after such looks, before their answers are relied on. A
// caller inside a platform call takes back that call's count itself.
bool ReplayEngine::stopIfUnreadable() {
    const auto& error = source_->error();
    if (!error) {
        return false;
    }
    stop(fault(error->line, error->what));
    return true;
}

// Called when a phase has no digest in the recording; returns true if that ended the replay. A
// file without a closing line may lack one, as it can break off anywhere. In a version 1 file of
// 900 calls, a phase ending at call 900 may lack one, but a phase ending at call 880 may not.
bool ReplayEngine::requireChecked(GamePhase ran) {
    // A version 1 recording closed between a phase's last call and its digest counts that call
    // and has no digest for it: only a phase that ends at the recording's last call may lack
    // one. Version 2 closes between calls, after the digests of every phase that ended.
    const auto& totalCalls = source_->totalCalls();
    if (!totalCalls || (source_->version() < kFinalDigestVersion && run_.calls >= *totalCalls)) {
        return false;
    }
    ReplayOutcome outcome;
    outcome.kind = ReplayOutcome::Kind::Unchecked;
    outcome.passes = run_.passesMatched;
    outcome.keys = run_.keys;
    outcome.line = nextLine();
    outcome.pass = run_.pass;
    outcome.phase = ran;
    stop(std::move(outcome));
    return true;
}

// Ends a run that made the recording's last call with its digests matched. meet has already taken
// back the call beyond the end, since the closing digest includes the call count.
void ReplayEngine::complete() {
    // The state stands as it did when the recording closed, after its last call.
    if (const auto& recorded = source_->finalDigest()) {
        // Until a first phase has ended, the recorder has seen no state, so its closing digest is
        // taken over a fresh one.
        const std::uint64_t digest =
            run_.digest.closing(run_.phase, run_.phaseEnded ? run_.state : kStateAtStart,
                                run_.calls, canvas_->random().state(), canvas_->frame());
        if (digest != *recorded) {
            stop(departure(runningPass(), run_.phase,
                           std::string(source_->version() >= kInputDigestVersion
                                           ? "the frame, the state or an input line up to the "
                                             "recording's last call ("
                                           : "the frame or the state at the recording's last "
                                             "call (") +
                               std::to_string(run_.calls) +
                               ") differs from the closing line's digest",
                           source_->lastLine()));
            return;
        }
        // The closing digest covers the run up to its last call, so keys and clock readings after
        // the last checkpoint count as checked. Without it they stay unchecked: 7 keys met and 5
        // checked leave 2.
        run_.keysChecked = run_.keys;
        run_.clocksChecked = run_.clocks;
    }
    ReplayOutcome outcome = ending(ReplayOutcome::Kind::Completed);
    outcome.uncheckedKeys = run_.keys - run_.keysChecked;
    outcome.uncheckedClocks = run_.clocks - run_.clocksChecked;
    stop(std::move(outcome));
}

// Handles a call that reached nextEvent_: returns the input recorded at it, or null when there is
// none or the replay ends. The pointer is to met_, which the next input overwrites. Ends are
// looked for before inputs, and an unreadable file goes before other findings.
const ReplayInput* ReplayEngine::meet(Call call) {
    // nextEvent_ is 0 after a stop, so the calls of the muted phase come here, and taking back
    // their count leaves run_.calls as it stood at the end.
    if (ended_) {
        // Muted: the call is not counted.
        --run_.calls;
        return nullptr;
    }
    // Where the replay ends at a call, that call is not made.
    const bool done = cutShortDone();
    if (stopIfUnreadable()) {
        --run_.calls;
        return nullptr;
    }
    if (done) {
        stopAtCall(ending(ReplayOutcome::Kind::CutShort));
        return nullptr;
    }
    const ReplayInput* next = source_->nextInput();
    if (stopIfUnreadable()) {
        --run_.calls;
        return nullptr;
    }
    const auto& totalCalls = source_->totalCalls();
    // The end shows at the first call beyond the total: with 900 calls recorded, at call 901. Call
    // 900 itself is still made and its input met.
    if (totalCalls && run_.calls > *totalCalls) {
        const bool all = allChecked();
        --run_.calls;
        if (stopIfUnreadable()) {
            return nullptr;
        }
        if (!all) {
            stop(departure(runningPass(), run_.phase,
                           "the recording ends at call " + std::to_string(*totalCalls) +
                               " with checkpoints the run has not reached",
                           nextLine()));
            return nullptr;
        }
        complete();
        return nullptr;
    }
    // The recorder writes a time mark when no other line came within this many calls, so a longer
    // gap means that the run has left the recording.
    if (run_.calls > run_.lastMetCall + kMostCallsBetweenLines) {
        stopAtCall(departure(runningPass(), run_.phase,
                             "the recording's next line comes within " +
                                 std::to_string(kMostCallsBetweenLines) +
                                 " calls, the run has not reached it",
                             nextLine()));
        return nullptr;
    }
    // Nothing is due at this call, for example because a matched digest has moved the limit on
    // calls since nextEvent_ was set. The event is worked out anew and the call goes on as usual.
    if (next == nullptr || next->call != run_.calls) {
        setNextEvent(next);
        return nullptr;
    }
    // A time mark fits any call, as it carries only a position and a time; the other kinds must
    // meet the call that wrote them.
    const bool fits = next->kind == InputKind::Mark ||
                      (next->kind == InputKind::Key && call == Call::Poll) ||
                      (next->kind == InputKind::Clock && call == Call::Clock) ||
                      (next->kind == InputKind::Wait && call == Call::Wait);
    if (!fits) {
        constexpr std::array<std::string_view, 4> kCallNames{
            "polls the keyboard", "reads the clock", "waits",
            "draws, prints or takes a random number"};
        stopAtCall(departure(runningPass(), run_.phase,
                             "the recording has " + std::string(inputName(next->kind)) +
                                 " at call " + std::to_string(run_.calls) + ", where the run " +
                                 std::string(kCallNames.at(static_cast<std::size_t>(call))),
                             next->line));
        return nullptr;
    }
    // A recording writes a pass's inputs before its checkpoint: one after it is out of place,
    // whatever the checksums say.
    const std::uint64_t pass = runningPass();
    if (const std::optional<ReplayCheckpoint> own = source_->checkpoint(pass);
        own && own->line < next->line) {
        stopAtCall(departure(pass, run_.phase,
                             "the recording's checkpoint of pass " + std::to_string(pass) +
                                 " on line " + std::to_string(own->line) +
                                 " is out of place: it comes before this input of its pass",
                             next->line));
        return nullptr;
    }
    if (stopIfUnreadable()) {
        --run_.calls;
        return nullptr;
    }
    if (run_.inputsMet - run_.passFirstInput >= kMostInputsInAPass) {
        // An endless file of inputs that fit (time marks on the selection page) is refused
        // here, as a file read ahead to a checkpoint is.
        stopAtCall(fault(next->line, "more than " + std::to_string(kMostInputsInAPass) +
                                         " inputs lie between a pass's first line and its "
                                         "checkpoint, more than any run writes"));
        return nullptr;
    }
    // Copied before popInput, which may do away with what the pointer refers to.
    met_ = *next;
    source_->popInput();
    // Taken in as it is met, before the phase's digest is drawn, so that a changed key, time or
    // position shows at the next check.
    if (source_->version() >= kInputDigestVersion) {
        run_.digest.input(met_.kind, met_.call, static_cast<std::uint32_t>(met_.ms),
                          met_.keyText());
    }
    ++run_.inputsMet;
    if (passStart_) {
        passStart_->inputs.push_back(met_);
    }
    run_.lastMetCall = run_.calls;
    run_.ms = met_.ms;
    // Waits before the call is answered, so that the game goes on at the recorded moment. Headless
    // runs skip it and go as fast as they can.
    if (drive_ == Drive::Paced) {
        stage_->paceTo(met_.ms);
    }
    // Kept until the next clock input: the recorder writes one when the reading changes, so reads
    // in between return the same value.
    if (met_.kind == InputKind::Clock) {
        run_.clockMs = static_cast<std::uint32_t>(met_.ms);
        ++run_.clocks;
    }
    // Asked again, since the earlier pointer belongs to the input just used up.
    next = source_->nextInput();
    if (stopIfUnreadable()) {
        --run_.calls;
        return nullptr;
    }
    setNextEvent(next);
    return &met_;
}

// Sets the first call that needs a look: the earliest of the next input, the call after the
// recorded total and the limit on calls between lines. With an input at call 130 and a total of
// 900, it is 130; with no input left, at most 901.
void ReplayEngine::setNextEvent(const ReplayInput* next) {
    nextEvent_ = run_.lastMetCall + kMostCallsBetweenLines + 1;
    if (const auto& totalCalls = source_->totalCalls()) {
        nextEvent_ = std::min(nextEvent_, *totalCalls + 1);
    } else if (next == nullptr) {
        // Cut short, its inputs used up: the end may come at any call.
        nextEvent_ = run_.calls + 1;
    }
    if (next != nullptr) {
        nextEvent_ = std::min(nextEvent_, next->call);
    }
}

// Checks a phase that ran to its end. SceneRedraw first closes the pass before and opens a new
// one, so its digest is the first of the new pass, as the recorder writes it. run_.phase moves on
// last, so a stop in here still names the phase that ran.
void ReplayEngine::checkPhase(GamePhase ran, GamePhase next) {
    run_.phaseEnded = true;
    const std::uint8_t digest =
        run_.digest.next(ran, run_.state, run_.calls, canvas_->random().state(), canvas_->frame());
    if (ran == GamePhase::SceneRedraw) {
        const std::optional<ReplayCheckpoint> ended = source_->checkpoint(run_.pass);
        // The run began a new pass while the recording still has phases for the old one.
        if (ended && run_.phasesChecked < ended->digestCount) {
            stop(departure(run_.pass + 1, ran,
                           "the recording's pass " + std::to_string(run_.pass) + " has " +
                               std::to_string(ended->digestCount) + " phases, the run's " +
                               std::to_string(run_.phasesChecked),
                           ended->line));
            return;
        }
        // An input that stands before the old pass's checkpoint belongs to that pass; once the run
        // has left the pass it can no longer be met there.
        if (const ReplayInput* unmet = source_->nextInput();
            ended && unmet != nullptr && unmet->line < ended->line) {
            stop(departure(run_.pass + 1, ran,
                           "the recording's checkpoint of pass " + std::to_string(run_.pass) +
                               " on line " + std::to_string(ended->line) +
                               " is out of place: it comes after an input the run did not meet "
                               "in that pass",
                           unmet->line));
            return;
        }
        if (stopIfUnreadable()) {
            return;
        }
        // From here on run_.pass is the pass that runs. Its counts start afresh, and checkpoints
        // of earlier passes are let go so that they do not pile up over a long replay.
        ++run_.pass;
        run_.phasesChecked = 0;
        run_.passFirstInput = run_.inputsMet;
        source_->dropCheckpointsBefore(run_.pass);
    }
    const std::optional<ReplayCheckpoint> checkpoint = source_->checkpoint(run_.pass);
    if (stopIfUnreadable()) {
        return;
    }
    if (!checkpoint) {
        if (requireChecked(ran)) {
            return;
        }
    } else if (run_.phasesChecked == checkpoint->digestCount) {
        // The last checkpoint may stop within its pass: the recording ended there.
        if (source_->anyCheckpointAfter(run_.pass)) {
            stop(departure(run_.pass, ran,
                           "the recording's pass " + std::to_string(run_.pass) + " has only " +
                               std::to_string(checkpoint->digestCount) + " phases",
                           checkpoint->line));
            return;
        }
        if (stopIfUnreadable() || requireChecked(ran)) {
            return;
        }
    } else {
        // One digest a phase, in the order in which the phases ran: phasesChecked is the place of
        // this one within the checkpoint.
        if (source_->digest(*checkpoint, run_.phasesChecked) != digest) {
            stop(departure(run_.pass, ran,
                           source_->version() >= kInputDigestVersion
                               ? "the frame, the state or an input line met in the phase "
                                 "differs from the recording's checkpoint"
                               : "the frame or the state differs from the recording's checkpoint",
                           checkpoint->line));
            return;
        }
        ++run_.phasesChecked;
        // A match vouches for the call count as well, so the limit on calls between lines is
        // counted from here, and the keys and clock readings met so far become checked ones.
        run_.lastMetCall = run_.calls;
        run_.keysChecked = run_.keys;
        run_.clocksChecked = run_.clocks;
        // Passes count from 0, so a match of pass 4 to its last phase makes 5 passes matched.
        if (run_.phasesChecked == checkpoint->digestCount) {
            run_.passesMatched = run_.pass + 1;
        }
    }
    run_.phase = next;
    // Whether the file is used up is asked first, because asking may itself run into an unreadable
    // line, which then decides the outcome.
    if (const bool done = cutShortDone(); !stopIfUnreadable() && done) {
        stop(ending(ReplayOutcome::Kind::CutShort));
    }
}

void ReplayEngine::setScreenMode() {
    // The arrival itself may end the replay, and then the call must leave the canvas alone. The
    // same holds for the other calls that act on it.
    if (arrive(Call::Other); ended_) {
        return;
    }
    canvas_->setScreenMode();
    // Marks the picture as changed for the digest, at the same calls as the recorder does. Calls
    // that set a colour or the cursor draw nothing and leave it out.
    run_.digest.frameDrawn();
}

void ReplayEngine::enterFullScreen() {
    if (arrive(Call::Other); ended_) {
        return;
    }
    // Headless (a seek that runs the start-up again) leaves the display as the player set it.
    if (drive_ == Drive::Paced) {
        canvas_->enterFullScreen();
    }
}

void ReplayEngine::clearScreen() {
    if (arrive(Call::Other); ended_) {
        return;
    }
    canvas_->clearScreen();
    run_.digest.frameDrawn();
}

void ReplayEngine::drawLine(float x1, float y1, float x2, float y2, int color) {
    if (arrive(Call::Other); ended_) {
        return;
    }
    canvas_->drawLine(x1, y1, x2, y2, color);
    run_.digest.frameDrawn();
}

void ReplayEngine::setTextColor(int color) {
    if (arrive(Call::Other); ended_) {
        return;
    }
    canvas_->setTextColor(color);
}

void ReplayEngine::locateCursor(int row, int column) {
    if (arrive(Call::Other); ended_) {
        return;
    }
    canvas_->locateCursor(row, column);
}

void ReplayEngine::printText(std::string_view text) {
    if (arrive(Call::Other); ended_) {
        return;
    }
    canvas_->printText(text);
    run_.digest.frameDrawn();
}

// Gives the game the recorded key at the polls where one was met, and an empty string at the
// others. A key typed during the replay does not reach the game.
std::string ReplayEngine::pollKey() {
    const ReplayInput* input = arrive(Call::Poll);
    if (ended_) {
        return std::string(kRunOutKey);
    }
    if (drive_ == Drive::Paced) {
        stage_->poll();
    }
    if (input != nullptr && input->kind == InputKind::Key) {
        ++run_.keys;
        // meet has already counted this input, hence the 1: withheld input 23 is the one that
        // brings inputsMet to 24. It still counts as a key, so the trial's counts stay in step
        // with the run's.
        if (withheld_ && *withheld_ + 1 == run_.inputsMet) {
            return {};
        }
        return std::string(input->keyText());
    }
    return {};
}

void ReplayEngine::waitSeconds(double /*seconds*/) {
    // The wait lasts as long as it did in the recording: its input paces it.
    arrive(Call::Wait);
}

// Adds the same two values as the recorder, so the same float comes out. A muted call also gets
// the last reading, as nothing here touches the canvas.
float ReplayEngine::readClock() {
    arrive(Call::Clock);
    return clockReadingAt(run_.clockMs + source_->startTimeOfDayMs());
}

void ReplayEngine::reseed(double seed) {
    if (arrive(Call::Other); ended_) {
        return;
    }
    canvas_->reseed(seed);
}

float ReplayEngine::nextRandom() {
    if (arrive(Call::Other); ended_) {
        // The generator is not advanced, so its state stays as it was where the replay ended.
        return 0;
    }
    return canvas_->nextRandom();
}

// Runs a whole recording headless and returns how it ended. watch is told of the phases that ran
// without ending the replay, with the phase that follows and the state between them.
ReplayOutcome verifyReplay(ReplaySource& replay, const PhaseObserver& watch,
                           FramePixels* lastFrame) {
    HeadlessStage stage;
    ReplayEngine engine(replay, stage);
    while (!engine.ended()) {
        const GamePhase ran = engine.run().phase;
        engine.runPhase(ReplayEngine::Drive::Headless);
        if (watch && !engine.ended()) {
            watch(ran, engine.run().phase, engine.state());
        }
    }
    // Calls after the end draw nothing, so this is the picture at the recording's last call or at
    // the point of departure.
    if (lastFrame != nullptr) {
        stage.platform().frame().snapshot(*lastFrame);
    }
    return engine.outcome();
}

ReplayOutcome verifyReplay(ReplayQueue replay, const PhaseObserver& watch, FramePixels* lastFrame) {
    // The cast picks the overload that takes a source; without it this function would call itself.
    return verifyReplay(static_cast<ReplaySource&>(replay), watch, lastFrame);
}

ReplayOutcome verifyReplay(const PackedReplay& replay, const PhaseObserver& watch,
                           FramePixels* lastFrame) {
    // Borrowed for the call: the cursor owns nothing of it.
    ReplayCursor cursor(
        std::shared_ptr<const PackedReplay>(std::shared_ptr<const PackedReplay>{}, &replay));
    return verifyReplay(cursor, watch, lastFrame);
}

ReplayOutcome verifyReplay(const Replay& replay, const PhaseObserver& watch,
                           FramePixels* lastFrame) {
    // The packed copy is a temporary that lives until the call returns, which is as long as the
    // cursor borrows it.
    return verifyReplay(PackedReplay(replay), watch, lastFrame);
}

}  // namespace racer
