#pragma once

#include <atomic>
#include <cstdint>

#include "platform/shared/RunControl.h"

namespace racer {

// What the page and the game thread tell each other about polling: the shared key path and the
// run control ring it for every key, resume and stop (it is the game's GameWaker), so that a game
// thread resting between polls wakes at once; the game thread counts its polls for the page's
// figures. A run that has stopped parks its thread here until the page asks for a new one.
class PollSignal final : public GameWaker {
  public:
    // Page thread.
    void wake() override;
    // Game thread: rests until a ring after `seen` or until `milliseconds` have passed. A real
    // wait that leaves the processor to the page.
    void waitPast(std::uint32_t seen, double milliseconds);
    // Game thread, its run stopped: rests until the page asks for a new run, then marks the run
    // as left (the thread touches nothing of it after) and ends the thread. Never returns.
    [[noreturn]] void leaveRunWhenAsked();
    // Page thread: the stopped run's thread may leave.
    void askForNewRun();
    // Page thread: the stopped run's thread has left it, and its objects may go.
    [[nodiscard]] bool runLeft() const { return runLeft_.load(std::memory_order_acquire) != 0; }
    // Page thread, before the next run's thread starts.
    void clearRun() {
        newRun_.store(0, std::memory_order_release);
        runLeft_.store(0, std::memory_order_release);
    }

    [[nodiscard]] std::uint32_t rings() const { return rings_.load(std::memory_order_acquire); }

    void notePoll() { polls_.fetch_add(1, std::memory_order_relaxed); }
    [[nodiscard]] std::uint64_t polls() const { return polls_.load(std::memory_order_relaxed); }

  private:
    std::atomic<std::uint32_t> rings_{0};
    std::atomic<std::uint64_t> polls_{0};
    std::atomic<std::uint32_t> newRun_{0};
    std::atomic<std::uint32_t> runLeft_{0};
};

}  // namespace racer
