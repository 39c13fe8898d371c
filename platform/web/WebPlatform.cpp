#include "platform/web/WebPlatform.h"

#include <emscripten/emscripten.h>

namespace racer {

void WebPlatform::giveUpProcessor() {
    signal_->notePoll();
    if (++pollsSinceClockRead_ < kPollsPerClockRead) {
        return;
    }
    pacedPolls_ += pollsSinceClockRead_;
    pollsSinceClockRead_ = 0;
    const double now = emscripten_get_now();
    if (now - lastLook_ > kLongestGapMs) {
        paceStart_ = now;
        pacedPolls_ = 0;
    }
    lastLook_ = now;
    // When the polls made so far are due at the desktop's pace.
    const double due = paceStart_ + pacedPolls_ / kPollsPerMs;
    if (due - now < kShortestRestMs) {
        return;
    }
    // The ring count is read before the queue is looked at: a key pushed in between changes
    // the count, and the wait then returns at once.
    const std::uint32_t seen = signal_->rings();
    if (keys().empty()) {
        signal_->waitPast(seen, due - now);
    }
    lastLook_ = emscripten_get_now();
}

void WebPlatform::endGameThread() {
    signal_->leaveRunWhenAsked();
}

}  // namespace racer
