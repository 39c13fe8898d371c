#include "replay/ReplayRecorder.h"

#include <string_view>

#include "game/core/GameState.h"
#include "platform/shared/GameClock.h"
#include "replay/ReplayFormat.h"

namespace racer {

namespace {

// Lines go out when this much has gathered even without a pass, key or wait.
constexpr std::size_t kMostBuffered = 8192;

std::string passLine(std::uint64_t pass, const std::vector<std::uint8_t>& digests) {
    std::string line = "p " + std::to_string(pass) + " ";
    for (const std::uint8_t d : digests) {
        appendHexByte(line, d);
    }
    return line + "\n";
}

}  // namespace

ReplayRecorder::ReplayRecorder(PlatformCore& backend, ReplaySink& sink)
    : backend_(&backend),
      sink_(&sink),
      // What the clock reads before the first line: the replay's clock starts there too.
      lastReading_(clockReadingAt(backend.clock().startTimeOfDayMs())) {
    const std::lock_guard lock(mutex_);
    appendLine(std::string(kReplayHeader) + " " + std::to_string(kReplayVersion) + "\n");
    appendLine("start " + std::to_string(backend.clock().startTimeOfDayMs()) + "\n");
    // Reported by failure(): nobody listens yet.
    static_cast<void>(flush());
}

std::uint32_t ReplayRecorder::elapsedMs() const {
    const GameClock& clock = backend_->clock();
    return clock.processMilliseconds() - clock.startProcessMs();
}

void ReplayRecorder::counted() {
    ++calls_;
    lineless();
}

void ReplayRecorder::lineless() {
    if (calls_ - lastPosition_ >= kMostCallsBetweenLines) {
        writeInput('t', elapsedMs());
    } else {
        committed_.store(calls_, std::memory_order_relaxed);
    }
}

void ReplayRecorder::writeInput(char kind, std::uint32_t ms, std::string_view key) {
    std::string line(1, kind);
    line += ' ';
    line += std::to_string(calls_ - lastPosition_);
    line += ' ';
    // Unsigned difference: right across the wrap of the 32-bit millisecond count.
    line += std::to_string(static_cast<std::uint32_t>(ms - lastMs_));
    if (!key.empty()) {
        line += ' ';
        line += escapeKey(key);
    }
    line += '\n';
    lastPosition_ = calls_;
    lastMs_ = ms;
    std::optional<std::string> failed;
    {
        const std::lock_guard lock(mutex_);
        if (closed_) {
            return;
        }
        appendLine(line);
        // With the line, so that finish never counts a call whose line is missing.
        committed_.store(calls_, std::memory_order_relaxed);
        if (kind != 'c' || buffer_.size() >= kMostBuffered) {
            failed = flush();
        }
    }
    report(failed);
}

void ReplayRecorder::appendLine(std::string_view line) {
    buffer_ += line;
    blockCrc_ = crc32(line, blockCrc_);
    if (++linesInBlock_ == kLinesPerChecksum) {
        buffer_ += "s " + checksumText(blockCrc_) + "\n";
        blockCrc_ = 0;
        linesInBlock_ = 0;
    }
}

std::optional<std::string> ReplayRecorder::flush() {
    if (failure_ || buffer_.empty()) {
        buffer_.clear();
        return std::nullopt;
    }
    failure_ = sink_->write(buffer_);
    buffer_.clear();
    if (failure_) {
        // Whatever follows would not fit what was written: stop here.
        closed_ = true;
    }
    return failure_;
}

void ReplayRecorder::report(const std::optional<std::string>& why) {
    if (why && onFailure) {
        onFailure(*why);
    }
}

void ReplayRecorder::setScreenMode() {
    backend_->setScreenMode();
    digest_.frameDrawn();
    counted();
}

void ReplayRecorder::enterFullScreen() {
    backend_->enterFullScreen();
    counted();
}

void ReplayRecorder::clearScreen() {
    backend_->clearScreen();
    digest_.frameDrawn();
    counted();
}

void ReplayRecorder::drawLine(float x1, float y1, float x2, float y2, int color) {
    backend_->drawLine(x1, y1, x2, y2, color);
    digest_.frameDrawn();
    counted();
}

void ReplayRecorder::setTextColor(int color) {
    backend_->setTextColor(color);
    counted();
}

void ReplayRecorder::locateCursor(int row, int column) {
    backend_->locateCursor(row, column);
    counted();
}

void ReplayRecorder::printText(std::string_view text) {
    backend_->printText(text);
    digest_.frameDrawn();
    counted();
}

std::string ReplayRecorder::pollKey() {
    std::string key = backend_->pollKey();
    ++calls_;
    if (!key.empty()) {
        writeInput('k', elapsedMs(), key);
    } else {
        lineless();
    }
    return key;
}

void ReplayRecorder::waitSeconds(double seconds) {
    backend_->waitSeconds(seconds);
    ++calls_;
    // When the wait ended: the pace of the countdown, which a key can cut short.
    writeInput('w', elapsedMs());
}

// The same arithmetic as the game's clock, on one reading of the process clock, so that the
// milliseconds written give the value returned.
float ReplayRecorder::readClock() {
    const std::uint32_t ms = elapsedMs();
    const float reading = clockReadingAt(ms + backend_->clock().startTimeOfDayMs());
    ++calls_;
    if (reading != lastReading_) {
        lastReading_ = reading;
        writeInput('c', ms);
    } else {
        lineless();
    }
    return reading;
}

void ReplayRecorder::reseed(double seed) {
    backend_->reseed(seed);
    counted();
}

float ReplayRecorder::nextRandom() {
    const float value = backend_->nextRandom();
    counted();
    return value;
}

void ReplayRecorder::afterPhase(GamePhase ran, GamePhase next, const GameState& state) {
    const std::uint8_t digest =
        digest_.next(ran, state, calls_, backend_->random().state(), backend_->frame());
    std::optional<std::string> failed;
    {
        const std::lock_guard lock(mutex_);
        if (closed_) {
            return;
        }
        passDigests_.push_back(digest);
        // The pass ends where the next begins.
        if (next == GamePhase::SceneRedraw) {
            appendLine(passLine(pass_, passDigests_));
            passDigests_.clear();
            ++pass_;
            failed = flush();
        }
    }
    report(failed);
}

std::optional<std::string> ReplayRecorder::finish() {
    std::optional<std::string> failed;
    {
        const std::lock_guard lock(mutex_);
        if (closed_) {
            return failure_;
        }
        if (!passDigests_.empty()) {
            appendLine(passLine(pass_, passDigests_));
        }
        buffer_ += "end " + std::to_string(committed_.load(std::memory_order_relaxed)) + " " +
                   checksumText(blockCrc_) + "\n";
        closed_ = true;
        failed = flush();
    }
    report(failed);
    return failure();
}

std::optional<std::string> ReplayRecorder::failure() const {
    const std::lock_guard lock(mutex_);
    return failure_;
}

}  // namespace racer
