#include "platform/shared/ThreadedPlatform.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

namespace racer {

namespace {

constexpr double kLongestSleepMs = 9.0;

}  // namespace

void ThreadedPlatform::enterFullScreen() {
    control().requestFullScreen();
}

void ThreadedPlatform::publishFrame() {
    if (screen().takeChanges()) {
        shown_.publish(frame().pixels());
        control().wakeWindow();
    }
}

// The game draws a whole pass before it polls, so this is where a finished screen goes out to
// the window. The game polls in a loop without sleeping, one yield per poll: an idle race keeps
// a core busy, as the game always has (see docs/faithfulness.md).
std::string ThreadedPlatform::pollKey() {
    publishFrame();
    if (pollHold_ && control().held()) {
        pollHold_();
    } else {
        control().holdWhileHeld();
    }
    if (control().stopPending()) {
        endGameThread();
    }
    giveUpProcessor();
    return keys().pop();
}

void ThreadedPlatform::giveUpProcessor() {
    std::this_thread::yield();
}

void ThreadedPlatform::endGameThread() {
    throw Stopped{};
}

// Time spent paused does not count: the wait resumes with the time it had left, so a countdown
// interrupted by Pause goes on where it stopped (see docs/faithfulness.md).
void ThreadedPlatform::waitSeconds(double seconds) {
    publishFrame();
    const std::uint64_t keyDownsAtStart = keys().keyDowns();
    double remainingMs = seconds * 1000.0;
    if (!(remainingMs > 0)) {
        return;
    }
    // The last clock reading while not paused; empty until the first and after every pause.
    std::optional<std::uint32_t> last;
    for (;;) {
        if (control().stopPending()) {
            endGameThread();
        }
        if (keys().keyDowns() != keyDownsAtStart) {
            return;
        }
        if (control().held()) {
            control().holdWhileHeld();
            last.reset();
            continue;
        }
        const std::uint32_t now = clock().processMilliseconds();
        if (last) {
            // Unsigned difference: correct across the wrap of the 32-bit millisecond count.
            remainingMs -= static_cast<double>(now - *last);
        }
        last = now;
        if (remainingMs <= 0) {
            return;
        }
        const double sleepMs = std::min(kLongestSleepMs, std::ceil(remainingMs));
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(sleepMs));
    }
}

}  // namespace racer
