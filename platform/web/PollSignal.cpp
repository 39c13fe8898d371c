#include "platform/web/PollSignal.h"

#include <emscripten/threading.h>
#include <pthread.h>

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

// A page cannot end a thread from outside, and the stopped game's calls are still on the
// thread's stack: a new run needs a new stack, so the thread ends here and the page starts
// another one on the same worker.
void PollSignal::leaveRunWhenAsked() {
    while (newRun_.load(std::memory_order_acquire) == 0) {
        emscripten_futex_wait(&newRun_, 0, std::numeric_limits<double>::infinity());
    }
    runLeft_.store(1, std::memory_order_release);
    pthread_exit(nullptr);
}

void PollSignal::askForNewRun() {
    newRun_.store(1, std::memory_order_release);
    emscripten_futex_wake(&newRun_, 1);
}

}  // namespace racer
