#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace racer {

// Requests that the window thread raises and the game thread honours between its steps:
// holding the game for Pause, a pending stop, and the game's wish for full screen, which only
// the window thread may carry out.
class RunControl {
  public:
    // Window thread.
    void pause();
    void resume();
    void requestStop();
    // Game thread: the window thread picks the request up on its next tick.
    void requestFullScreen() { fullScreenRequested_.store(true, std::memory_order_release); }
    // Window thread: true once per request.
    bool takeFullScreenRequest() {
        return fullScreenRequested_.exchange(false, std::memory_order_acq_rel);
    }

    [[nodiscard]] bool paused() const { return paused_.load(std::memory_order_acquire); }
    [[nodiscard]] bool stopPending() const { return stop_.load(std::memory_order_acquire); }

    // Game thread: blocks while the game is paused and no stop is pending.
    void holdWhilePaused();

  private:
    std::atomic<bool> paused_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> fullScreenRequested_{false};
    std::mutex mutex_;
    std::condition_variable resumed_;
};

}  // namespace racer
