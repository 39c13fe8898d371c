#include "platform/shared/RunControl.h"

namespace racer {

// The flags change under the mutex so that a game thread about to wait cannot miss the wake-up.

void RunControl::pause() {
    const std::lock_guard lock(mutex_);
    paused_.store(true, std::memory_order_release);
}

void RunControl::resume() {
    {
        const std::lock_guard lock(mutex_);
        paused_.store(false, std::memory_order_release);
    }
    resumed_.notify_all();
    wakeGame();
}

void RunControl::setUnseen(bool unseen) {
    {
        const std::lock_guard lock(mutex_);
        unseen_.store(unseen, std::memory_order_release);
    }
    if (!unseen) {
        resumed_.notify_all();
        wakeGame();
    }
}

void RunControl::requestStop() {
    {
        const std::lock_guard lock(mutex_);
        stop_.store(true, std::memory_order_release);
    }
    resumed_.notify_all();
    wakeGame();
}

void RunControl::holdWhileHeld() {
    static const std::atomic<bool> never{false};
    holdWhileHeldUnless(never);
}

void RunControl::holdWhileHeldUnless(const std::atomic<bool>& wake) {
    // Called before every poll: the common case takes no lock.
    if (!held()) {
        return;
    }
    std::unique_lock lock(mutex_);
    const auto released = [this, &wake] {
        return !held() || stopPending() || wake.load(std::memory_order_acquire);
    };
    if (released()) {
        return;
    }
    holds_.fetch_add(1, std::memory_order_acq_rel);
    resumed_.wait(lock, released);
}

void RunControl::waitForNews(const std::atomic<bool>& wake, std::chrono::milliseconds most) {
    std::unique_lock lock(mutex_);
    resumed_.wait_for(lock, most, [this, &wake] {
        return stopPending() || wake.load(std::memory_order_acquire);
    });
}

void RunControl::notifyHolder() {
    {
        // Taken so that a holder between its check and its wait cannot miss the news.
        const std::lock_guard lock(mutex_);
    }
    resumed_.notify_all();
}

}  // namespace racer
