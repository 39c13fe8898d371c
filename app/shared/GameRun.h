#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "game/GameLoop.h"
#include "game/core/GameState.h"
#include "platform/shared/GameClock.h"
#include "platform/shared/ThreadedPlatform.h"
#include "replay/engine/ReplayEngine.h"
#include "replay/format/PackedReplay.h"
#include "replay/format/ReplayFile.h"
#include "replay/format/ReplayFormat.h"
#include "replay/format/ReplaySink.h"
#include "replay/recording/ReplayRecorder.h"
#include "replay/watching/ViewerSession.h"

namespace racer {

// The ways a program runs the game on its backend. Verifying needs no backend: see
// verifyReplayFile.

// The game as it is.
struct PlayMode {};

// The game played, and written into `sink` as it goes.
struct RecordMode {
    ReplaySink* sink = nullptr;  // outlives the run
    std::string name;            // the recording's name, in the lines about it
    // Told once, on the thread that wrote, when writing first fails; the game goes on unrecorded.
    std::function<void(const std::string& why)> onFailure;
};

// A recorded run watched: played at a pace that can change, paused, stepped and moved through
// (ViewerSession); the keys of the game do not change it.
struct ReplayMode {
    std::shared_ptr<const PackedReplay> replay;
    std::string name;  // the file's name, in the lines about it
    ViewerOptions options;
    // Told on the game thread where the replay stands, as it changes.
    ViewerSession::StatusReport onStatus;
    // Told once, on the game thread, how the replay ended, with the line that says it
    // ("NAME: verified 12 passes and 3 keys", or where and how it departed).
    ViewerSession::EndReport onEnd;
};

using RunMode = std::variant<PlayMode, RecordMode, ReplayMode>;

// The game's clock for a run in `mode`. A replay brings its own clock: no wait for the next
// calendar second. Otherwise this waits for it, up to one second, so that the clock's ticks
// fall where the calendar's seconds do.
[[nodiscard]] GameClock runClock(const RunMode& mode, ClockSource& source);

// The most a replay file to watch may hold: a watched replay is held in memory to move through
// it, and this is some thirteen hours of play. A longer file can still be verified.
inline constexpr std::uintmax_t kLargestWatchedReplay = std::uintmax_t{64} << 20;

// The replay in the file at `path`, checked as it is read (so that a file that is no replay is
// refused at its first wrong line, however long) and held whole for watching; or one line why
// there is none ("FILE: line N: ...", "FILE: cannot be read: ...", "FILE: is too long to watch
// ...").
[[nodiscard]] std::variant<PackedReplay, std::string> openReplayFile(const std::string& path);

// The replay whose bytes `next` gives a piece at a time, a whole file named `name`, packed as it
// is read; or one line why it is none ("NAME: line N: ...", "NAME: is too long to watch ...").
[[nodiscard]] std::variant<PackedReplay, std::string> readReplayPieces(const std::string& name,
                                                                       const ReplayBytes& next);

// The file at `path` opened for a recording (see FileSink); or one line why it cannot be
// ("cannot record into FILE: ...").
[[nodiscard]] std::variant<std::unique_ptr<FileSink>, std::string> openRecordingFile(
    const std::string& path, FileSink::Existing existing);

// A replay file verified headless, as fast as it can: whether every checkpoint matched, and
// the line that says so ("FILE: verified 221 passes and 35 keys") or what is wrong and where.
struct VerifiedFile {
    bool matched = false;
    std::string line;
};
[[nodiscard]] VerifiedFile verifyReplayFile(const std::string& path);

// One run of the game in a mode, on a threaded backend's platform: the platform the game plays
// on (the backend's own, a recorder over it, or a replay's player drawing on it), the observer
// of its phases, and the finish. A replay is watched through a viewer session.
class GameRun {
  public:
    // `core` must outlive the run.
    GameRun(ThreadedPlatform& core, RunMode mode);
    GameRun(const GameRun&) = delete;
    GameRun& operator=(const GameRun&) = delete;
    ~GameRun() = default;

    // Why the run cannot start ("cannot record into FILE: ..."), if it cannot: told before the
    // game starts.
    [[nodiscard]] const std::optional<std::string>& startError() const { return startError_; }

    [[nodiscard]] Platform& platform() { return *platform_; }
    [[nodiscard]] const PhaseObserver& observer() const { return observer_; }

    // Runs the game on the calling thread, the game thread, until a stop ends it (or, where the
    // game thread cannot unwind, for good).
    void play();

    // Any thread, at any moment, more than once: closes a recording. Nothing, or why the run is
    // no success: a recording that could not be written whole, or a replay that ended without
    // matching its recording (the line onEnd was told).
    std::optional<std::string> finish();

    // The replay mode's viewer requests, for the keys and the page's bar; null in the other
    // modes.
    [[nodiscard]] ViewerRequests* viewerRequests() {
        return viewer_ ? &viewer_->requests() : nullptr;
    }

  private:
    void startRecording(ThreadedPlatform& core, RecordMode mode);
    void startReplay(ThreadedPlatform& core, ReplayMode mode);

    Platform* platform_;
    PhaseObserver observer_;
    std::optional<ReplayRecorder> recorder_;
    std::optional<ViewerSession> viewer_;
    std::optional<std::string> startError_;
    GameState state_;
    // The line of a replay that ended without matching, from the game thread.
    std::mutex failureMutex_;
    std::optional<std::string> replayFailure_;
};

}  // namespace racer
