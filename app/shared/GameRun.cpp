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

std::variant<Replay, std::string> openReplayFile(const std::string& path) {
    // Checked first, keeping nothing: an endless or binary input is refused at once.
    if (auto error = checkReplayFile(path)) {
        return std::move(*error);
    }
    std::error_code failed;
    const std::uintmax_t size = std::filesystem::file_size(path, failed);
    if (!failed && size > kLargestWatchedReplay) {
        return path + ": is too long to watch (" + std::to_string(size >> 20) + " MiB, at most " +
               std::to_string(kLargestWatchedReplay >> 20) + " MiB); --verify checks it";
    }
    return readReplayFile(path);
}

std::variant<Replay, std::string> readReplayText(const std::string& name, std::string_view text) {
    auto parsed = parseReplay(text);
    if (auto* error = std::get_if<ReplayFileError>(&parsed)) {
        return name + ": line " + std::to_string(error->line) + ": " + error->what;
    }
    return std::get<Replay>(std::move(parsed));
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
    // Read through once to check it and then again as the run goes, so that no file, however
    // long, is held in memory.
    if (auto error = checkReplayFile(path)) {
        return {false, std::move(*error)};
    }
    auto replay = streamReplayFile(path);
    if (auto* error = std::get_if<std::string>(&replay)) {
        return {false, std::move(*error)};
    }
    const ReplayOutcome outcome = verifyReplay(std::get<ReplayQueue>(std::move(replay)));
    return {outcome.matched(), path + ": " + describe(outcome)};
}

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
        startError_ = "cannot record into " + mode.name + ": " + *error;
        return;
    }
    recorder_->onFailure = std::move(mode.onFailure);
    platform_ = &*recorder_;
    observer_ = [this](GamePhase ran, GamePhase next, const GameState& state) {
        recorder_->afterPhase(ran, next, state);
    };
}

void GameRun::startReplay(ThreadedPlatform& core, ReplayMode mode) {
    viewer_.emplace(std::make_shared<const Replay>(std::move(mode.replay)), std::move(mode.name),
                    core, mode.options, std::move(mode.onStatus),
                    [this, onEnd = std::move(mode.onEnd)](const ReplayOutcome& outcome,
                                                          const std::string& line) {
                        if (!outcome.matched()) {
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
    if (recorder_) {
        return recorder_->finish();
    }
    const std::lock_guard lock(failureMutex_);
    return replayFailure_;
}

}  // namespace racer
