#include "platform/web/PollSignal.h"

#include <emscripten/threading.h>

#include <limits>

namespace racer {

// The futex is the browser's Atomics.wait on the ring count: a worker that waits on it is
// descheduled, unlike one that yields.

void PollSignal::wake() {
    rings_.fetch_add(1, std::memory_order_acq_rel);
    emscripten_futex_wake(&rings_, 1);
}

void PollSignal::waitPast(std::uint32_t seen, double milliseconds) {
    emscripten_futex_wait(&rings_, seen, milliseconds);
}

void PollSignal::waitForever() {
    // Nothing writes this word, so no ring can end the wait.
    std::atomic<std::uint32_t> never{0};
    for (;;) {
        emscripten_futex_wait(&never, 0, std::numeric_limits<double>::infinity());
    }
}

}  // namespace racer
