#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace racer {

// How the game thread wakes a window thread that sleeps until it has something to do. Called
// after every published frame, so it must be cheap when the window is not asleep.
class WindowWaker {
  public:
    virtual void wake() = 0;

  protected:
    WindowWaker() = default;
    ~WindowWaker() = default;
    WindowWaker(const WindowWaker&) = default;
    WindowWaker& operator=(const WindowWaker&) = default;
};

// How the window thread wakes a game thread that rests between its polls (the page's does; the
// desktop's only yields). Called for every key, resume and stop, so it must be cheap.
class GameWaker {
  public:
    virtual void wake() = 0;

  protected:
    GameWaker() = default;
    ~GameWaker() = default;
    GameWaker(const GameWaker&) = default;
    GameWaker& operator=(const GameWaker&) = default;
};

// Requests that the window thread raises and the game thread honours between its steps:
// holding the game for Pause or while nobody can see it, a pending stop, and the game's wish for
// full screen, which only the window thread may carry out. Each side can wake the other: the game
// wakes a sleeping window when there is news for it, the window wakes a resting game.
class RunControl {
  public:
    // Window thread. Resuming and stopping wake the game.
    void pause();
    void resume();
    void requestStop();
    // Window thread: nobody can see the game (its page is hidden, its window minimised). The game
    // is held as by Pause, and goes on by itself when it can be seen again; the player's own
    // Pause is another hold and stays as it was.
    void setUnseen(bool unseen);
    // Game thread: the window thread is woken to carry the request out.
    void requestFullScreen() {
        fullScreenRequested_.store(true);
        wakeWindow();
    }
    // Window thread: true once per request.
    bool takeFullScreenRequest() { return fullScreenRequested_.exchange(false); }
    // Window thread: a request waits (without taking it).
    [[nodiscard]] bool fullScreenRequested() const { return fullScreenRequested_.load(); }

    // Window thread, once before it first sleeps: whom wakeWindow wakes. The waker must live
    // as long as the game thread.
    void setWindowWaker(WindowWaker& waker) { waker_.store(&waker, std::memory_order_release); }
    // Game thread: there is news for the window (a frame, a request).
    void wakeWindow() {
        if (WindowWaker* waker = waker_.load(std::memory_order_acquire)) {
            waker->wake();
        }
    }

    // Game side, before the window thread starts: whom wakeGame wakes. The waker must live as
    // long as the window thread.
    void setGameWaker(GameWaker& waker) { gameWaker_.store(&waker, std::memory_order_release); }
    // Window thread: there is news for the game (a key, a resume, a stop).
    void wakeGame() {
        if (GameWaker* waker = gameWaker_.load(std::memory_order_acquire)) {
            waker->wake();
        }
    }

    // The player's Pause.
    [[nodiscard]] bool paused() const { return paused_.load(std::memory_order_acquire); }
    [[nodiscard]] bool unseen() const { return unseen_.load(std::memory_order_acquire); }
    // The game must not go on: paused or unseen.
    [[nodiscard]] bool held() const { return paused() || unseen(); }
    [[nodiscard]] bool stopPending() const { return stop_.load(std::memory_order_acquire); }

    // Game thread: blocks while the game is held and no stop is pending.
    void holdWhileHeld();
    // Game thread: the same, but `wake` going true (before a call of notifyHolder) ends it too:
    // a replay being watched takes its viewer's requests while paused.
    void holdWhileHeldUnless(const std::atomic<bool>& wake);
    // Game thread: blocks until a stop is pending, `wake` goes true (before a call of
    // notifyHolder), or `most` has passed.
    void waitForNews(const std::atomic<bool>& wake, std::chrono::milliseconds most);
    // Any thread, after setting what a holder waits for.
    void notifyHolder();
    // How many times the game thread has been held so far; a hold that a pending stop or a
    // resume made unnecessary does not count.
    [[nodiscard]] std::uint64_t holds() const { return holds_.load(std::memory_order_acquire); }

  private:
    std::atomic<bool> paused_{false};
    std::atomic<bool> unseen_{false};
    std::atomic<bool> stop_{false};
    // Sequentially consistent, like the frame exchange's hand-over: a window thread that
    // announces its sleep and then finds no request is sure to be woken by the next one.
    std::atomic<bool> fullScreenRequested_{false};
    std::atomic<WindowWaker*> waker_{nullptr};
    std::atomic<GameWaker*> gameWaker_{nullptr};
    std::atomic<std::uint64_t> holds_{0};
    std::mutex mutex_;
    std::condition_variable resumed_;
};

}  // namespace racer
