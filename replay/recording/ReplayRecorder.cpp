#include "replay/recording/ReplayRecorder.h"

#include <chrono>
#include <string_view>
#include <thread>

#include "game/core/GameState.h"
#include "platform/shared/GameClock.h"
#include "replay/format/ReplayFormat.h"

namespace racer {

namespace {

// Lines go out when this much has gathered even without a pass, key or wait.
constexpr std::size_t kMostBuffered = 8192;

// How long finish waits for a running game thread's next call: it makes one every few
// microseconds, so only a frozen thread takes this long.
constexpr auto kLongestCloseWait = std::chrono::seconds(5);

// The state before the first phase ends: StartUp sets its numbers after its two calls.
const GameState kStateAtStart{};

}  // namespace

ReplayRecorder::ReplayRecorder(PlatformCore& backend, ReplaySink& sink, int version)
    : backend_(&backend),
      sink_(&sink),
      // What the clock reads before the first line: the replay's clock starts there too.
      lastReading_(clockReadingAt(backend.clock().startTimeOfDayMs())),
      writer_(version),
      digestsInputs_(version >= kInputDigestVersion) {
    const std::lock_guard lock(mutex_);
    writer_.begin(buffer_, backend.clock().startTimeOfDayMs());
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
        writeInput(InputKind::Mark, elapsedMs());
    }
}

void ReplayRecorder::arriveSlowly() {
    for (;;) {
        Turn turn = turn_.load(std::memory_order_acquire);
        if (turn == Turn::Running || turn == Turn::Closed) {
            return;
        }
        if (turn == Turn::Resting &&
            turn_.compare_exchange_weak(turn, Turn::Running, std::memory_order_acq_rel)) {
            return;
        }
        if (turn == Turn::CloseAsked &&
            turn_.compare_exchange_weak(turn, Turn::Closing, std::memory_order_acq_rel)) {
            close();
            turn_.store(Turn::Closed, std::memory_order_release);
            return;
        }
        if (turn == Turn::Closing) {
            // Another thread closes the file meanwhile; the game goes on once it has.
            std::this_thread::yield();
        }
    }
}

void ReplayRecorder::rest() {
    arrive();
    Turn running = Turn::Running;
    while (!turn_.compare_exchange_weak(running, Turn::Resting, std::memory_order_acq_rel)) {
        if (running == Turn::Closed) {
            return;
        }
        // Asked to close since the arrival: close here first.
        arriveSlowly();
        running = Turn::Running;
    }
}

void ReplayRecorder::wake() {
    Turn resting = Turn::Resting;
    while (!turn_.compare_exchange_weak(resting, Turn::Running, std::memory_order_acq_rel)) {
        if (resting == Turn::Closed) {
            return;
        }
        std::this_thread::yield();
        resting = Turn::Resting;
    }
}

void ReplayRecorder::writeInput(InputKind kind, std::uint32_t ms, std::string_view key) {
    if (digestsInputs_) {
        digest_.input(kind, calls_, ms, key);
    }
    const std::uint64_t calls = calls_ - lastPosition_;
    // Unsigned difference: right across the wrap of the 32-bit millisecond count.
    const auto elapsed = static_cast<std::uint32_t>(ms - lastMs_);
    lastPosition_ = calls_;
    lastMs_ = ms;
    std::optional<std::string> failed;
    {
        const std::lock_guard lock(mutex_);
        if (closed_) {
            return;
        }
        writer_.input(buffer_, kind, calls, elapsed, key);
        if (kind != InputKind::Clock || buffer_.size() >= kMostBuffered) {
            failed = flush();
        }
    }
    report(failed);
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
    arrive();
    backend_->setScreenMode();
    digest_.frameDrawn();
    counted();
}

void ReplayRecorder::enterFullScreen() {
    arrive();
    backend_->enterFullScreen();
    counted();
}

void ReplayRecorder::clearScreen() {
    arrive();
    backend_->clearScreen();
    digest_.frameDrawn();
    counted();
}

void ReplayRecorder::drawLine(float x1, float y1, float x2, float y2, int color) {
    arrive();
    backend_->drawLine(x1, y1, x2, y2, color);
    digest_.frameDrawn();
    counted();
}

void ReplayRecorder::setTextColor(int color) {
    arrive();
    backend_->setTextColor(color);
    counted();
}

void ReplayRecorder::locateCursor(int row, int column) {
    arrive();
    backend_->locateCursor(row, column);
    counted();
}

void ReplayRecorder::printText(std::string_view text) {
    arrive();
    backend_->printText(text);
    digest_.frameDrawn();
    counted();
}

std::string ReplayRecorder::pollKey() {
    rest();
    std::string key = backend_->pollKey();
    wake();
    ++calls_;
    if (!key.empty()) {
        writeInput(InputKind::Key, elapsedMs(), key);
    } else {
        lineless();
    }
    return key;
}

void ReplayRecorder::waitSeconds(double seconds) {
    rest();
    backend_->waitSeconds(seconds);
    wake();
    ++calls_;
    // When the wait ended: the pace of the countdown, which a key can cut short.
    writeInput(InputKind::Wait, elapsedMs());
}

// The same arithmetic as the game's clock, on one reading of the process clock, so that the
// milliseconds written give the value returned.
float ReplayRecorder::readClock() {
    arrive();
    const std::uint32_t ms = elapsedMs();
    const float reading = clockReadingAt(ms + backend_->clock().startTimeOfDayMs());
    ++calls_;
    if (reading != lastReading_) {
        lastReading_ = reading;
        writeInput(InputKind::Clock, ms);
    } else {
        lineless();
    }
    return reading;
}

void ReplayRecorder::reseed(double seed) {
    arrive();
    backend_->reseed(seed);
    counted();
}

float ReplayRecorder::nextRandom() {
    arrive();
    const float value = backend_->nextRandom();
    counted();
    return value;
}

void ReplayRecorder::afterPhase(GamePhase ran, GamePhase next, const GameState& state) {
    state_ = &state;
    running_ = next;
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
            writer_.checkpoint(buffer_, pass_, passDigests_);
            passDigests_.clear();
            ++pass_;
            failed = flush();
        }
    }
    report(failed);
}

std::optional<std::string> ReplayRecorder::finish() {
    const auto giveUp = std::chrono::steady_clock::now() + kLongestCloseWait;
    for (;;) {
        Turn turn = turn_.load(std::memory_order_acquire);
        if (turn == Turn::Closed) {
            break;
        }
        if (turn == Turn::Resting &&
            turn_.compare_exchange_weak(turn, Turn::Closing, std::memory_order_acq_rel)) {
            close();
            turn_.store(Turn::Closed, std::memory_order_release);
            break;
        }
        if (turn == Turn::Running) {
            turn_.compare_exchange_weak(turn, Turn::CloseAsked, std::memory_order_acq_rel);
            continue;
        }
        if (turn == Turn::CloseAsked && std::chrono::steady_clock::now() > giveUp &&
            turn_.compare_exchange_weak(turn, Turn::Closed, std::memory_order_acq_rel)) {
            // Nothing more is recorded; the file stays without its closing line.
            const std::lock_guard lock(mutex_);
            closed_ = true;
            break;
        }
        std::this_thread::yield();
    }
    return failure();
}

void ReplayRecorder::close() {
    std::optional<std::string> failed;
    {
        const std::lock_guard lock(mutex_);
        if (closed_) {
            return;
        }
        if (!passDigests_.empty()) {
            writer_.checkpoint(buffer_, pass_, passDigests_);
        }
        const std::uint64_t finalDigest =
            digest_.closing(running_, state_ != nullptr ? *state_ : kStateAtStart, calls_,
                            backend_->random().state(), backend_->frame());
        writer_.close(buffer_, calls_, finalDigest);
        closed_ = true;
        failed = flush();
    }
    report(failed);
}

std::optional<std::string> ReplayRecorder::failure() const {
    const std::lock_guard lock(mutex_);
    return failure_;
}

}  // namespace racer
