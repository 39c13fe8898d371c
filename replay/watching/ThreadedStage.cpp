#include "replay/watching/ThreadedStage.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace racer {

namespace {

// Like a wait of the game: sleeps of at most this, so that a stop is seen soon.
constexpr std::uint64_t kLongestSleepMs = 9;
// A replay that fell behind its pace (a slower machine, a pause that began as a poll did)
// catches up at most this much, quickly; beyond it, the pace starts again from where it is.
constexpr std::uint64_t kMostCatchUpMs = 250;
// Between two inputs the window is shown at most a frame this often: more would only cost the
// replay its speed, and a window presents 60 frames a second at most.
constexpr std::uint64_t kShowEveryMs = 16;
// Polls between two looks at the clock: a few microseconds of replay.
constexpr std::uint32_t kPollsPerLook = 256;

}  // namespace

ThreadedStage::ThreadedStage(ThreadedPlatform& platform, const ViewerRequests* requests)
    : platform_(&platform), requests_(requests), lastRead_(platform.clock().processMilliseconds()) {
    pace_.anchor(nowMs(), 0);
    // A pause that comes between the stage's look and the platform's poll holds there: the
    // stage's hold, which tells it and wakes for a request, is the poll's too.
    platform_->setPollHold([this] { holdWhileHeld(); });
}

ThreadedStage::~ThreadedStage() {
    platform_->setPollHold({});
}

std::uint64_t ThreadedStage::nowMs() {
    const std::uint32_t read = platform_->clock().processMilliseconds();
    // Unsigned difference: right across the wrap of the 32-bit count.
    nowMs_ += static_cast<std::uint32_t>(read - lastRead_);
    lastRead_ = read;
    return nowMs_;
}

void ThreadedStage::show() {
    platform_->publishFrame();
    shownMs_ = nowMs();
}

bool ThreadedStage::showsEveryFrame() const {
    const ReplaySpeed speed = pace_.speed();
    return !speed.isUnlimited() && speed.factor() <= 1.0;
}

void ThreadedStage::holdWhileHeld() {
    show();
    if (holdChanged_) {
        holdChanged_();
    }
    if (requests_ != nullptr) {
        platform_->control().holdWhileHeldUnless(requests_->pendingFlag());
    } else {
        platform_->control().holdWhileHeld();
    }
    pace_.anchor(nowMs(), recordedMs_);
    if (holdChanged_) {
        holdChanged_();
    }
}

void ThreadedStage::poll() {
    RunControl& control = platform_->control();
    if (control.stopPending()) {
        // The backend's poll ends the game thread as the backend does.
        show();
        static_cast<void>(platform_->pollKey());
    }
    if (hurried()) {
        return;
    }
    if (control.held()) {
        holdWhileHeld();
        return;
    }
    // A replay runs through the polls between two inputs as fast as it can, neither yielding
    // nor sleeping (its pace is kept where it meets an input); a clock reading costs more than
    // a poll, so only now and then does it look whether the window is due a frame.
    if (++pollsUnlooked_ >= kPollsPerLook) {
        pollsUnlooked_ = 0;
        if (nowMs() - shownMs_ >= kShowEveryMs) {
            show();
        }
    }
}

void ThreadedStage::paceTo(std::uint64_t recordedMs) {
    recordedMs_ = recordedMs;
    RunControl& control = platform_->control();
    bool shown = false;
    for (;;) {
        if (control.stopPending() || hurried()) {
            show();
            return;
        }
        if (control.held()) {
            holdWhileHeld();
            continue;
        }
        const std::uint64_t now = nowMs();
        const std::uint64_t due = pace_.dueMs(recordedMs);
        if (now >= due) {
            if (!pace_.speed().isUnlimited() && now - due > kMostCatchUpMs) {
                pace_.anchor(now - kMostCatchUpMs, recordedMs);
            }
            if (!shown && (showsEveryFrame() || now - shownMs_ >= kShowEveryMs)) {
                show();
            }
            return;
        }
        if (!shown) {
            show();
            shown = true;
        }
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::min(kLongestSleepMs, due - now)));
    }
}

}  // namespace racer
