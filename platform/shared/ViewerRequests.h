#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "platform/shared/KeyDown.h"

namespace racer {

// What a player asks of a replay being watched, from a key or the page's bar: posted on the
// window's thread and taken by the replay's thread between two passes, in the order they came.
// Pausing is not among them: a replay pauses as the game does, through the run control.
struct ViewerRequest {
    enum class Kind : std::uint8_t { Slower, Faster, Step, SeekBy, SeekTo, Start, End };
    Kind kind = Kind::Step;
    std::int64_t ms = 0;  // SeekBy: forwards when positive; SeekTo: from the start

    friend bool operator==(const ViewerRequest&, const ViewerRequest&) = default;
};

// How far the seek keys jump.
inline constexpr std::int64_t kViewerSeekMs = 10'000;

class ViewerRequests {
  public:
    // Any thread. The caller then wakes the replay's thread (KeyRouter does).
    void post(ViewerRequest request);
    // The replay's thread: the oldest request not yet taken.
    std::optional<ViewerRequest> take();
    // Whether one waits: a replay being paced or held then stops waiting, so that its pass ends
    // and the request is taken soon.
    [[nodiscard]] bool pending() const { return pending_.load(std::memory_order_acquire); }
    [[nodiscard]] const std::atomic<bool>& pendingFlag() const { return pending_; }

  private:
    mutable std::mutex mutex_;
    std::deque<ViewerRequest> requests_;
    std::atomic<bool> pending_{false};
};

// The viewer's keys, the same on every backend: - and + (the keypad's too) for slower and
// faster, Left and Right to jump back and forward, Home and End for the start and the end, and
// the full stop to step one pass. Nothing for any other key.
[[nodiscard]] std::optional<ViewerRequest> viewerRequestFor(const KeyDown& key);

// Whether the key pauses and resumes a replay being watched: Pause, as in the game, and Space,
// for keyboards without Pause.
[[nodiscard]] bool isViewerPauseKey(const KeyDown& key);

}  // namespace racer
