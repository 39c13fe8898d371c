#include "platform/web/WebPlatform.h"

#include <emscripten/emscripten.h>

namespace racer {

void WebPlatform::giveUpProcessor() {
    signal_->notePoll();
    if (control().stopPending()) {
        signal_->waitForever();
    }
    if (++pollsSinceClockRead_ < kPollsPerClockRead) {
        return;
    }
    pollsSinceClockRead_ = 0;
    if (emscripten_get_now() - burstStart_ < kBurstMs) {
        return;
    }
    // The ring count is read before the queue is looked at: a key pushed in between changes
    // the count, and the wait then returns at once.
    const std::uint32_t seen = signal_->rings();
    if (keys().empty()) {
        signal_->waitPast(seen, kRestMs);
    }
    burstStart_ = emscripten_get_now();
}

}  // namespace racer
