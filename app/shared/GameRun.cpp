/*
 * Turns a chosen mode into a running game, and replay bytes or a recording path into the objects
 * that mode needs. The openers return either the result or one line of text saying what went
 * wrong, so callers test for the string first. A GameRun picks its platform and observer once, in
 * its constructor; play() then runs the game on one thread while finish() may be called from
 * another. The two share the text of a failed replay under failureMutex_, and a recording's result
 * comes from the recorder.
 */
#include "app/shared/GameRun.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "replay/engine/ReplayQueue.h"
#include "replay/format/ReplayFile.h"

namespace racer {

GameClock runClock(const RunMode& mode, ClockSource& source) {
    if (std::holds_alternative<ReplayMode>(mode)) {
        return {source, source.processMilliseconds(), 0};
    }
    return GameClock::alignedToSecond(source);
}

namespace {

std::string tooLongToWatch(const std::string& name, const std::string& size) {
    return name + ": is too long to watch (" + size + ", at most " +
           std::to_string(kLargestWatchedReplay >> 20) + " MiB); --verify checks it";
}

}  // namespace

std::variant<PackedReplay, std::string> openReplayFile(const std::string& path) {
    const auto tooLong = [&path](const std::string& size) { return tooLongToWatch(path, size); };
    // A file that tells its size is refused before it is read.
    std::error_code failed;
    // With the error code this overload reports failure without throwing. A path whose size cannot
    // be told goes on to the read, which enforces the same limit itself.
    const std::uintmax_t size = std::filesystem::file_size(path, failed);
    if (!failed && size > kLargestWatchedReplay) {
        // The shift rounds down to whole MiB: 200,000,000 bytes are told as 190 MiB.
        return tooLong(std::to_string(size >> 20) + " MiB");
    }
    // Read once, so that a pipe or a FIFO plays as a file does.
    auto read = readReplayFile(path, kLargestWatchedReplay);
    if (std::holds_alternative<ReplayTooLong>(read)) {
        return tooLong("more than " + std::to_string(kLargestWatchedReplay >> 20) + " MiB");
    }
    if (auto* line = std::get_if<std::string>(&read)) {
        return std::move(*line);
    }
    return std::get<PackedReplay>(std::move(read));
}

std::variant<PackedReplay, std::string> readReplayPieces(const std::string& name,
                                                         const ReplayBytes& next) {
    auto read = readReplay(name, next, kLargestWatchedReplay);
    if (std::holds_alternative<ReplayTooLong>(read)) {
        return tooLongToWatch(name,
                              "more than " + std::to_string(kLargestWatchedReplay >> 20) + " MiB");
    }
    if (auto* line = std::get_if<std::string>(&read)) {
        return std::move(*line);
    }
    return std::get<PackedReplay>(std::move(read));
}

std::variant<std::unique_ptr<FileSink>, std::string> openRecordingFile(
    const std::string& path, FileSink::Existing existing) {
    auto sink = std::make_unique<FileSink>(path, existing);
    if (const auto& error = sink->openError()) {
        return "cannot record into " + path + ": " + *error;
    }
    return sink;
}

VerifiedFile verifyReplayFile(const std::string& path) {
    // Read once, as the run goes, so that no file, however long, is held in memory, and a pipe
    // or a FIFO verifies as a file does.
    ReplayFileBytes file(path);
    // The queue pulls its pieces through a reference to `file`, so `file` is declared first and is
    // destroyed last.
    ReplayQueue replay([&file] { return file.next(); });
    const auto unread = [&file]() -> std::optional<VerifiedFile> {
        if (file.error() != 0) {
            return VerifiedFile{false, file.errorLine()};
        }
        return std::nullopt;
    };
    if (auto failed = unread()) {
        return *failed;
    }
    const ReplayOutcome outcome = verifyReplay(static_cast<ReplaySource&>(replay));
    // Asked again because reading goes on during the verification: a read error met on the way is
    // reported in place of the outcome, which would rest on incomplete bytes.
    if (auto failed = unread()) {
        return *failed;
    }
    return {outcome.matched(), path + ": " + describe(outcome)};
}

// A played run keeps this platform and an empty observer; only a recording that starts well
// replaces them.
GameRun::GameRun(ThreadedPlatform& core, RunMode mode) : platform_(&core) {
    if (auto* record = std::get_if<RecordMode>(&mode)) {
        startRecording(core, std::move(*record));
    } else if (auto* replay = std::get_if<ReplayMode>(&mode)) {
        startReplay(core, std::move(*replay));
    }
}

void GameRun::startRecording(ThreadedPlatform& core, RecordMode mode) {
    recorder_.emplace(core, *mode.sink);
    if (const auto error = recorder_->failure()) {
        // Returning here leaves platform_ on the core and observer_ empty, so a caller must look
        // at startError() before play(), or the game would run without being recorded.
        startError_ = "cannot record into " + mode.name + ": " + *error;
        return;
    }
    recorder_->onFailure = std::move(mode.onFailure);
    // This pointer leads into the run's own member and the observer below captures `this`, so the
    // run must stay at one address.
    platform_ = &*recorder_;
    observer_ = [this](GamePhase ran, GamePhase next, const GameState& state) {
        recorder_->afterPhase(ran, next, state);
    };
}

void GameRun::startReplay(ThreadedPlatform& core, ReplayMode mode) {
    viewer_.emplace(std::move(mode.replay), std::move(mode.name), core, mode.options,
                    std::move(mode.onStatus),
                    [this, onEnd = std::move(mode.onEnd)](const ReplayOutcome& outcome,
                                                          const std::string& line) {
                        if (!outcome.matched()) {
                            // The lock covers only the assignment and is released before onEnd, so
                            // that onEnd may itself call finish() without deadlock and already
                            // finds the line there.
                            const std::lock_guard lock(failureMutex_);
                            replayFailure_ = line;
                        }
                        if (onEnd) {
                            onEnd(outcome, line);
                        }
                    });
    core.setViewerRequests(&viewer_->requests());
}

void GameRun::play() {
    try {
        if (viewer_) {
            viewer_->run();
        }
        if (observer_) {
            runGame(state_, *platform_, observer_);
        } else {
            runGame(state_, *platform_);
        }
    } catch (const ThreadedPlatform::Stopped&) {
        // A stop ended the game; the backend ends the program or starts another run.
    }
}

std::optional<std::string> GameRun::finish() {
    // recorder_ is set only in the constructor, so testing it needs no lock. Without a recorder
    // the answer is empty for a played run, and for a replay until it ends unmatched.
    if (recorder_) {
        return recorder_->finish();
    }
    const std::lock_guard lock(failureMutex_);
    return replayFailure_;
}

}  // namespace racer
