#include "app/shared/GameRun.h"

#include <utility>

namespace racer {

GameClock runClock(const RunMode& mode, ClockSource& source) {
    if (std::holds_alternative<ReplayMode>(mode)) {
        return {source, source.processMilliseconds(), 0};
    }
    return GameClock::alignedToSecond(source);
}

std::variant<ReplayQueue, std::string> openReplayFile(const std::string& path) {
    if (auto error = checkReplayFile(path)) {
        return std::move(*error);
    }
    return streamReplayFile(path);
}

std::variant<ReplayQueue, std::string> readReplayText(const std::string& name,
                                                      std::string_view text) {
    auto parsed = parseReplay(text);
    if (const auto* error = std::get_if<ReplayFileError>(&parsed)) {
        return name + ": line " + std::to_string(error->line) + ": " + error->what;
    }
    return ReplayQueue(std::get<Replay>(parsed));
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
    auto replay = openReplayFile(path);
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
    stage_.emplace(core, [this, name = std::move(mode.name),
                          onEnd = std::move(mode.onEnd)](const ReplayOutcome& outcome) {
        const std::string line = name + ": " + describe(outcome);
        if (!outcome.matched()) {
            const std::lock_guard lock(failureMutex_);
            replayFailure_ = line;
        }
        if (onEnd) {
            onEnd(outcome, line);
        }
    });
    player_.emplace(std::move(mode.replay), *stage_);
    platform_ = &*player_;
    observer_ = [this](GamePhase ran, GamePhase next, const GameState& state) {
        player_->afterPhase(ran, next, state);
    };
}

void GameRun::play() {
    try {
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
