#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/core/GamePhase.h"
#include "platform/shared/PlatformCore.h"
#include "replay/format/PhaseDigest.h"
#include "replay/format/ReplayFormat.h"
#include "replay/format/ReplaySink.h"
#include "replay/format/ReplayWriter.h"

namespace racer {

// Records a run while it is played: the game plays on this platform, which passes every call on
// to the backend's and writes what a replay cannot derive into a sink (docs/replay-format.md).
// The clock is read from the backend's clock source directly, so that the value the game gets
// and the milliseconds written are the same reading.
//
// The game thread makes the platform calls and tells afterPhase; finish may come from any
// thread at any moment (the window ends the process while the game runs). The closing line
// carries a digest of the game's state as it stands between two calls, so finish closes the file
// where the game thread stands still: at its next call, asked to, or at once while it rests in a
// poll or a wait (held by Pause, stopped, or ended by an exception). Lines go out under a lock,
// after every pass, key and wait, so that a killed process leaves a file that replays up to its
// last complete line.
class ReplayRecorder final : public Platform {
  public:
    // Writes the header and the start line at once: failure() then tells whether the sink
    // takes them. Both must outlive the recorder. A `version` before this program's writes an
    // earlier version's file, checks and all, as an earlier program did.
    ReplayRecorder(PlatformCore& backend, ReplaySink& sink, int version = kReplayVersion);

    // Told once, on the thread that wrote, when writing first fails; recording then stops, and
    // the game goes on. Set before the game starts.
    std::function<void(const std::string& why)> onFailure;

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

    // Game thread, after every phase (a PhaseObserver): the phase's digest, and at the end of
    // a pass its checkpoint line.
    void afterPhase(GamePhase ran, GamePhase next, const GameState& state);

    // Any thread, once: writes the phases of the pass so far and the closing line; nothing is
    // recorded after it. Returns why writing failed, if it ever did: the file is then not a
    // complete replay. Waits for the game thread to reach its next call, which it does within
    // microseconds while it runs; if it never comes (a game thread frozen for seconds), the
    // file is left without its closing line, as a killed recording's.
    std::optional<std::string> finish();

    [[nodiscard]] std::optional<std::string> failure() const;

  private:
    // Who may touch the game's state: the game thread while it runs (between calls), anyone
    // who takes it from Resting (the game thread inside a poll or wait, or gone).
    enum class Turn : std::uint8_t { Running, Resting, CloseAsked, Closing, Closed };

    // Game thread, at the start of every call: closes the file here when asked to.
    void arrive() {
        if (turn_.load(std::memory_order_acquire) != Turn::Running) {
            arriveSlowly();
        }
    }
    void arriveSlowly();
    // Game thread, around a poll or wait, which may hold it for long.
    void rest();
    void wake();
    // Writes the pass so far and the closing line, where the game thread stands still.
    void close();
    // Milliseconds since the clock's start, wrapping like the clock.
    [[nodiscard]] std::uint32_t elapsedMs() const;
    // Counts a call that has no line of its own.
    void counted();
    // After a call counted without a line: a time mark after a long run of such calls.
    void lineless();
    // A line about the call just counted.
    void writeInput(InputKind kind, std::uint32_t ms, std::string_view key = {});
    // Under the lock: hands the buffer to the sink; returns the failure to report, once.
    std::optional<std::string> flush();
    void report(const std::optional<std::string>& why);

    PlatformCore* backend_;
    ReplaySink* sink_;

    // Game thread only.
    std::uint64_t calls_ = 0;
    std::uint64_t lastPosition_ = 0;  // call of the last input line
    std::uint32_t lastMs_ = 0;        // and its milliseconds
    float lastReading_;
    PhaseDigest digest_;
    // The game's state, from the first phase's end; the phase that runs.
    const GameState* state_ = nullptr;
    GamePhase running_ = GamePhase::StartUp;

    std::atomic<Turn> turn_{Turn::Resting};

    mutable std::mutex mutex_;
    std::string buffer_;
    std::uint64_t pass_ = 0;
    std::vector<std::uint8_t> passDigests_;
    ReplayWriter writer_;
    bool digestsInputs_;
    bool closed_ = false;
    std::optional<std::string> failure_;
};

}  // namespace racer
