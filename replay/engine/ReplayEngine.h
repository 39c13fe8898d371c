#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/GameLoop.h"
#include "game/core/GamePhase.h"
#include "game/core/GameState.h"
#include "platform/headless/ScriptedPlatform.h"
#include "platform/shared/PlatformCore.h"
#include "platform/shared/Screen.h"
#include "replay/engine/ReplayQueue.h"
#include "replay/engine/ReplaySource.h"
#include "replay/format/PhaseDigest.h"
#include "replay/format/ReplayFormat.h"

namespace racer {

// How a replay ended: the same for a verification, a window, a page and a writer of frames.
struct ReplayOutcome {
    enum class Kind : std::uint8_t {
        Completed,   // every call of the recording replayed and every checkpoint matched
        CutShort,    // the file has no closing line; everything up to its last line matched
        Departed,    // the run departs from the recording
        Unchecked,   // a pass the recorded run went through has no checkpoint, or too few
        Unreadable,  // a fault of the file, found as the replay read it (`how`)
    };
    Kind kind = Kind::Completed;
    std::uint64_t passes = 0;  // passes whose checkpoints all matched
    std::uint64_t keys = 0;    // keys replayed and checked by a checkpoint after them
    // Completed, a version 1 file only: the keys and clock readings after its last checkpoint,
    // which replayed but which nothing checked (version 2 checks them in its closing line).
    std::uint64_t uncheckedKeys = 0;
    std::uint64_t uncheckedClocks = 0;
    // Before version 3: keys that changed nothing the checks see (a key the game ignores), so
    // that no check covers them; not counted among `keys`. Version 3 checks every line.
    std::uint64_t keysWithoutEffect = 0;
    int version = kReplayVersion;
    // The last line of the file, or for a departure the line that the run does not match.
    int line = 0;
    // Departed: the pass and phase where the run departs, and how. Unchecked: the first pass
    // without its checkpoint, and the phase that has no digest.
    std::uint64_t pass = 0;
    GamePhase phase = GamePhase::StartUp;
    std::string how;

    [[nodiscard]] bool matched() const { return kind == Kind::Completed; }
    // Matched, and nothing the run took from the file went unchecked.
    [[nodiscard]] bool allChecked() const {
        return matched() && uncheckedKeys == 0 && uncheckedClocks == 0 && keysWithoutEffect == 0;
    }
};

// One line about the outcome, after "FILE: ": "verified 12 passes and 3 keys" (and what a version
// 1 file left unchecked, and the keys of a version 1 or 2 file that no check covers), or the line
// number and what went wrong.
[[nodiscard]] std::string describe(const ReplayOutcome& outcome);

// Where a replay plays: a window (or the page) at the recorded pace, a writer of frames, or
// headless as fast as it can. The replay draws on the stage's platform; its keys and clock are
// never asked.
class ReplayStage {
  public:
    virtual ~ReplayStage() = default;
    // Draws the replayed run and holds its random generator.
    virtual PlatformCore& platform() = 0;
    // At every poll of a paced replay: a window shows the frame and holds while paused.
    virtual void poll() = 0;
    // Holds a paced replay until `recordedMs` after its start, as the recording went; a window
    // shows the frame first.
    virtual void paceTo(std::uint64_t recordedMs) = 0;

  protected:
    ReplayStage() = default;
    ReplayStage(const ReplayStage&) = default;
    ReplayStage& operator=(const ReplayStage&) = default;
};

// A stage without a window: the headless backend draws, nothing paces.
class HeadlessStage final : public ReplayStage {
  public:
    PlatformCore& platform() override { return platform_; }
    void poll() override {}
    void paceTo(std::uint64_t /*recordedMs*/) override {}

  private:
    ScriptedPlatform platform_;
};

// Everything a replayed run is, between two phases, but the stage's screen and generator: what
// a viewer keeps of a moment to come back to it.
struct ReplayRun {
    GameState state;
    // The phase that runs, or between two phases the one that runs next.
    GamePhase phase = GamePhase::StartUp;
    // A phase has ended: before, the state is the one the game starts from (StartUp sets its
    // numbers after its calls), as the recorder sees it.
    bool phaseEnded = false;
    std::uint64_t calls = 0;
    // Inputs of the file met so far: where the file stands; and when the pass that runs began.
    std::uint64_t inputsMet = 0;
    std::uint64_t passFirstInput = 0;
    // The call at which the run last met a line of the file: a recording has one at least every
    // kMostCallsBetweenLines calls, so a run that goes on longer without one has departed.
    std::uint64_t lastMetCall = 0;
    // The clock's milliseconds since its start, as of the last clock input.
    std::uint32_t clockMs = 0;
    // The recorded time of the last input met.
    std::uint64_t ms = 0;
    PhaseDigest digest;
    // The pass whose checkpoint is being checked, and how many of its phases were.
    std::uint64_t pass = 0;
    std::size_t phasesChecked = 0;
    std::uint64_t passesMatched = 0;
    std::uint64_t keys = 0;
    std::uint64_t clocks = 0;
    // The keys and clock readings that came before the last digest that matched.
    std::uint64_t keysChecked = 0;
    std::uint64_t clocksChecked = 0;
    // Before version 3: the keys of the passes so far that had no effect (ReplayOutcome).
    std::uint64_t keysWithoutEffect = 0;
    // Pass boundaries reached: 0 at the start, P once pass P - 1 has ended.
    std::uint64_t boundary = 0;
    // Between two phases at a pass boundary (or at the start).
    bool atBoundary = true;
};

// The one replay engine: it plays the recorded game phase by phase on a platform of its own,
// which counts the game's calls like the recorder did, answers polls and clock readings from the
// file and sends drawing and random numbers to the stage; keys typed meanwhile never reach the
// game. After every phase it checks the recording's checkpoint. The first mismatch, an input
// that meets the wrong kind of call, a fault of the file or the end of the recording ends the
// replay: nothing is thrown (the page's game cannot unwind), the game runs out its phase on a
// muted platform that counts, draws and checks nothing, and the state is put back as it stood.
//
// Verifying, watching and writing frames all go through it: how a file matches is decided here
// and nowhere else.
class ReplayEngine final : private Platform {
  public:
    // Paced, the stage sees every poll and every input met (a window, a writer of frames), and
    // the game's wish for full screen goes to it; headless, nothing but the drawing does.
    enum class Drive : std::uint8_t { Paced, Headless };

    // The source and the stage must outlive the engine.
    ReplayEngine(ReplaySource& source, ReplayStage& stage);

    // Runs the next phase and checks it; nothing once ended.
    void runPhase(Drive drive);

    [[nodiscard]] bool ended() const { return ended_; }
    [[nodiscard]] const ReplayOutcome& outcome() const { return outcome_; }
    [[nodiscard]] const ReplayRun& run() const { return run_; }
    [[nodiscard]] const GameState& state() const { return run_.state; }

    // Goes back (or on) to a moment kept from this run; the caller has set the source to the
    // run's inputsMet and the stage's screen and generator as they stood.
    void restore(const ReplayRun& run);

  private:
    // Where a pass with a key began, before version 3, so that each key can be tried away.
    struct PassStart {
        ReplayRun run;
        Screen screen;
        std::uint32_t random = 0;
        std::optional<ReplayCheckpoint> checkpoint;
        std::vector<std::uint8_t> digests;
        // The inputs the pass met, in order.
        std::vector<ReplayInput> inputs;
    };
    // Before version 3 a key the game ignores leaves nothing that a check sees: at the start of
    // a pass with a key the engine keeps where the pass began, and once the pass has matched
    // it replays the pass again without each key in turn. A key whose absence leaves the same
    // run at the pass's end (or, in its last pass, a matching end) had no effect.
    void keepPassStart();
    void tryKeysAway();
    [[nodiscard]] bool hadNoEffect(std::size_t key);

    enum class Call : std::uint8_t { Poll, Clock, Wait, Other };

    // Counts the call about to be made and returns the recording's input at it, if any. Most
    // calls meet nothing of the file: one comparison tells, and only the others go on to meet.
    const ReplayInput* arrive(Call call) {
        return ++run_.calls < nextEvent_ ? nullptr : meet(call);
    }
    const ReplayInput* meet(Call call);
    void setNextEvent(const ReplayInput* next);
    // After a phase: its digest against the checkpoint.
    void checkPhase(GamePhase ran, GamePhase next);
    // The pass of the phase that runs: a SceneRedraw that runs already begins the next.
    [[nodiscard]] std::uint64_t runningPass() const;
    // Nothing beyond the pass that runs, and all of its checkpoint met.
    [[nodiscard]] bool allChecked();
    // A file cut short ends where its inputs and checkpoints have all been met.
    [[nodiscard]] bool cutShortDone();
    // The line of the file that the run has yet to meet first.
    [[nodiscard]] int nextLine();

    // Each ends the replay and returns true, or returns false. A stop at a call leaves that
    // call unmade.
    bool stopIfUnreadable();
    bool requireChecked(GamePhase ran);
    void stop(ReplayOutcome outcome);
    void stopAtCall(ReplayOutcome outcome);
    [[nodiscard]] ReplayOutcome ending(ReplayOutcome::Kind kind) const;
    [[nodiscard]] ReplayOutcome departure(std::uint64_t pass, GamePhase phase, std::string how,
                                          int line) const;
    // A fault of the file on `line`.
    [[nodiscard]] ReplayOutcome fault(int line, std::string how) const;
    // The recording's end reached, at the call after its last: a version 2 file's final digest
    // must match the run's.
    void complete();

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

    ReplaySource* source_;
    ReplayStage* stage_;
    PlatformCore* canvas_;
    Drive drive_ = Drive::Headless;
    ReplayRun run_;
    // The first call from which meet has anything to do.
    std::uint64_t nextEvent_ = 1;
    // The key of the input met last, for the poll that returns it.
    ReplayInput met_;
    bool ended_ = false;
    ReplayOutcome outcome_;
    GameState stoppedState_;
    std::optional<PassStart> passStart_;
    // A trial of one key away: it tries nothing itself, and the game never gets that input.
    bool trial_ = false;
    std::optional<std::uint64_t> withheld_;
};

// Replays `replay` on the headless backend, as fast as it can, and returns how it ended.
// `watch`, if given, is told every phase after its checkpoint was checked; the frame as the
// replay left it goes to `lastFrame`, if given.
[[nodiscard]] ReplayOutcome verifyReplay(ReplaySource& replay, const PhaseObserver& watch = {},
                                         FramePixels* lastFrame = nullptr);
[[nodiscard]] ReplayOutcome verifyReplay(ReplayQueue replay, const PhaseObserver& watch = {},
                                         FramePixels* lastFrame = nullptr);
[[nodiscard]] ReplayOutcome verifyReplay(const PackedReplay& replay,
                                         const PhaseObserver& watch = {},
                                         FramePixels* lastFrame = nullptr);
[[nodiscard]] ReplayOutcome verifyReplay(const Replay& replay, const PhaseObserver& watch = {},
                                         FramePixels* lastFrame = nullptr);

}  // namespace racer
