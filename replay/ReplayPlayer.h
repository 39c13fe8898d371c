#pragma once

#include <cstdint>
#include <string>

#include "game/GameLoop.h"
#include "game/core/GamePhase.h"
#include "platform/shared/PlatformCore.h"
#include "replay/PhaseDigest.h"
#include "replay/ReplayFormat.h"

namespace racer {

// How a replay ended.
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
        return matched() && uncheckedKeys == 0 && uncheckedClocks == 0;
    }
};

// One line about the outcome, after "FILE: ": "verified 12 passes and 3 keys" (and what a version
// 1 file left unchecked), or the line number and what went wrong.
[[nodiscard]] std::string describe(const ReplayOutcome& outcome);

// Where a replay plays: a window (or the page) at the recorded pace, or headless as fast as it
// can. The replay draws on the stage's platform; its keys and clock are never asked.
class ReplayStage {
  public:
    virtual ~ReplayStage() = default;
    // Draws the replayed run and holds its random generator.
    virtual PlatformCore& platform() = 0;
    // At every poll of the replayed game: a window shows the frame and holds while paused.
    virtual void poll() = 0;
    // Holds the replay until `recordedMs` after its start, as the recording went; a window
    // shows the frame first.
    virtual void paceTo(std::uint64_t recordedMs) = 0;
    // The replay is over: a window holds its last picture for good, headless stops the run.
    [[noreturn]] virtual void end(const ReplayOutcome& outcome) = 0;

  protected:
    ReplayStage() = default;
    ReplayStage(const ReplayStage&) = default;
    ReplayStage& operator=(const ReplayStage&) = default;
};

// The platform a replayed game plays on: it counts the game's calls like the recorder did and
// answers polls and clock readings from the file; drawing and random numbers go to the stage.
// Keys typed meanwhile never reach the game. After every phase, afterPhase checks the
// recording's checkpoint; the first mismatch, an input that meets the wrong kind of call, or
// the end of the recording ends the replay through the stage.
class ReplayPlayer final : public Platform {
  public:
    // The stage must outlive the player.
    ReplayPlayer(ReplayQueue replay, ReplayStage& stage);
    ReplayPlayer(const Replay& replay, ReplayStage& stage)
        : ReplayPlayer(ReplayQueue(replay), stage) {}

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

    // A PhaseObserver.
    void afterPhase(GamePhase ran, GamePhase next, const GameState& state);

  private:
    enum class Call : std::uint8_t { Poll, Clock, Wait, Other };

    // Counts the call about to be made and returns the recording's input at it, if any; ends
    // the replay where the recording ends. Most calls meet nothing of the file: one comparison
    // tells, and only the others go on to meet.
    const ReplayInput* arrive(Call call) { return ++calls_ < nextEvent_ ? nullptr : meet(call); }
    const ReplayInput* meet(Call call);
    void setNextEvent(const ReplayInput* next);
    [[nodiscard]] bool allChecked();
    // A file cut short ends where its inputs and checkpoints have all been met.
    void endIfCutShortDone();
    // The line of the file that the run has yet to meet first.
    [[nodiscard]] int nextLine();
    // A fault of the file found as the replay reads it ends the replay.
    void endIfUnreadable();
    [[noreturn]] void end(ReplayOutcome::Kind kind);
    [[noreturn]] void depart(std::uint64_t pass, GamePhase phase, std::string how, int line);
    // Departs in the phase that runs.
    [[noreturn]] void departHere(std::string how, int line);
    // A phase of the recorded run that ended before the recording did has no digest in the
    // file: whatever followed was never checked.
    void requireChecked(GamePhase ran);
    // The recording's end reached: a version 2 file's final digest must match the run's.
    [[noreturn]] void endCompleted();

    ReplayQueue replay_;
    ReplayStage* stage_;
    PlatformCore* platform_;
    PhaseDigest digest_;
    std::uint64_t calls_ = 0;
    // The first call from which meet has anything to do.
    std::uint64_t nextEvent_ = 1;
    // The input met last, kept for its key.
    ReplayInput met_;
    // The clock's milliseconds since its start, as of the last clock input.
    std::uint32_t clockMs_ = 0;
    // Checkpoints: the pass that runs and how many of its phases were checked.
    std::uint64_t pass_ = 0;
    std::size_t phasesChecked_ = 0;
    std::uint64_t passesMatched_ = 0;
    std::uint64_t keys_ = 0;
    std::uint64_t clocks_ = 0;
    // The keys and clock readings that came before the last digest that matched.
    std::uint64_t keysChecked_ = 0;
    std::uint64_t clocksChecked_ = 0;
    // The game's state, from the first phase's end.
    const GameState* state_ = nullptr;
    GamePhase running_ = GamePhase::StartUp;
    // The call at which the run last met a line of the file: a recording has one at least every
    // kMostCallsBetweenLines calls, so a run that goes on longer without one has departed.
    std::uint64_t lastMetCall_ = 0;
};

// Replays `replay` on the headless backend, as fast as it can, and returns how it ended.
// `watch`, if given, is told every phase after its checkpoint was checked; the frame as the
// replay left it goes to `lastFrame`, if given.
[[nodiscard]] ReplayOutcome verifyReplay(ReplayQueue replay, const PhaseObserver& watch = {},
                                         FramePixels* lastFrame = nullptr);
[[nodiscard]] inline ReplayOutcome verifyReplay(const Replay& replay,
                                                const PhaseObserver& watch = {},
                                                FramePixels* lastFrame = nullptr) {
    return verifyReplay(ReplayQueue(replay), watch, lastFrame);
}

}  // namespace racer
