#include "replay/ThreadedStage.h"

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
// How often an ended replay looks for a stop.
constexpr std::chrono::milliseconds kEndedLookMs{50};

}  // namespace

ThreadedStage::ThreadedStage(ThreadedPlatform& platform,
                             std::function<void(const ReplayOutcome&)> report)
    : platform_(&platform),
      report_(std::move(report)),
      lastRead_(platform.clock().processMilliseconds()) {}

std::uint64_t ThreadedStage::nowMs() {
    const std::uint32_t read = platform_->clock().processMilliseconds();
    // Unsigned difference: right across the wrap of the 32-bit count.
    nowMs_ += static_cast<std::uint32_t>(read - lastRead_);
    lastRead_ = read;
    return nowMs_;
}

void ThreadedStage::holdWhileHeld() {
    const std::uint64_t heldFrom = nowMs();
    platform_->control().holdWhileHeld();
    startMs_ += nowMs() - heldFrom;
}

void ThreadedStage::poll() {
    if (platform_->control().held()) {
        holdWhileHeld();
    }
    // Shows the frame and gives up the processor like the game's poll; the key it may return
    // was typed during the replay and must not change it.
    static_cast<void>(platform_->pollKey());
}

void ThreadedStage::paceTo(std::uint64_t recordedMs) {
    platform_->publishFrame();
    RunControl& control = platform_->control();
    for (;;) {
        if (control.stopPending()) {
            return;
        }
        if (control.held()) {
            holdWhileHeld();
            continue;
        }
        const std::uint64_t now = nowMs();
        const std::uint64_t due = startMs_ + recordedMs;
        if (now >= due) {
            if (now - due > kMostCatchUpMs) {
                startMs_ += now - due - kMostCatchUpMs;
            }
            return;
        }
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::min(kLongestSleepMs, due - now)));
    }
}

void ThreadedStage::end(const ReplayOutcome& outcome) {
    // The picture after the recording's last call, which need not be a poll or a wait: a run
    // ended while the countdown drew its next number ends on that number.
    platform_->publishFrame();
    report_(outcome);
    // The window keeps showing it until the program ends. A stop goes on to the backend's poll,
    // which ends the game thread as the backend does (a page parks it for its next run).
    for (;;) {
        if (platform_->control().stopPending()) {
            static_cast<void>(platform_->pollKey());
        }
        std::this_thread::sleep_for(kEndedLookMs);
    }
}

}  // namespace racer
