#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace racer {

// The keyboard queue between the window thread, which pushes, and the game thread, which pops.
// It holds 15 keys; a key that arrives while it is full is dropped, as the PC's buffer did.
class KeyQueue {
  public:
    static constexpr std::size_t kCapacity = 15;

    // Queues `key` unless the queue is full; returns whether it was queued. Every call counts as
    // a key going down, queued or not.
    bool push(std::string_view key);
    // Counts a key going down that queues nothing (a lone modifier, say).
    void noteKeyDown();
    // The oldest key, removed, or "" when none waits.
    std::string pop();

    [[nodiscard]] std::size_t size() const;
    [[nodiscard]] bool empty() const { return size() == 0; }
    void clear();

    // How many keys have gone down so far; waitSeconds watches it to end its wait early.
    [[nodiscard]] std::uint64_t keyDowns() const {
        return keyDowns_.load(std::memory_order_acquire);
    }

  private:
    mutable std::mutex mutex_;
    std::array<std::string, kCapacity> ring_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    std::atomic<std::uint64_t> keyDowns_{0};
};

}  // namespace racer
