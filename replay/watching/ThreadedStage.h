#pragma once

#include <cstdint>
#include <functional>

#include "platform/shared/ThreadedPlatform.h"
#include "platform/shared/ViewerRequests.h"
#include "replay/engine/ReplayEngine.h"
#include "replay/watching/ReplayTimeline.h"

namespace racer {

// A replay in a window or a page: the game's thread plays it on the backend's platform at a pace
// (the recorded one, or faster or slower for a viewer), the window shows it, and Pause holds it
// (paused time does not count in the pace). The keys typed meanwhile never reach the replayed
// game: the queue drops them once it is full.
class ThreadedStage final : public ReplayStage {
  public:
    // With `requests`, a viewer's request that waits ends any pacing or holding at once, so that
    // the pass runs to its end and the viewer takes the request.
    explicit ThreadedStage(ThreadedPlatform& platform, const ViewerRequests* requests = nullptr);
    ThreadedStage(const ThreadedStage&) = delete;
    ThreadedStage& operator=(const ThreadedStage&) = delete;
    ~ThreadedStage() override;

    PlatformCore& platform() override { return *platform_; }
    void poll() override;
    void paceTo(std::uint64_t recordedMs) override;

    // The game thread's: the pace, which a viewer changes and anchors anew.
    [[nodiscard]] ReplayPace& pace() { return pace_; }
    // The process clock in milliseconds, counted in 64 bits across its 32-bit wrap.
    std::uint64_t nowMs();
    // Hands the frame as it stands to the window.
    void show();
    // Told on the game thread as a hold within a pass begins and as it ends, so that a viewer
    // can say at once that the replay stands still, and that it goes on.
    void onHoldChange(std::function<void()> told) { holdChanged_ = std::move(told); }

  private:
    // Holds while the game is held (paused, unseen); the time held does not count in the pace.
    void holdWhileHeld();
    [[nodiscard]] bool hurried() const { return requests_ != nullptr && requests_->pending(); }
    // Faster than the recording's pace the window is shown a frame now and then, not every one.
    [[nodiscard]] bool showsEveryFrame() const;

    ThreadedPlatform* platform_;
    const ViewerRequests* requests_;
    std::uint32_t lastRead_;
    std::uint64_t nowMs_ = 0;
    ReplayPace pace_;
    // The recorded time last paced to: where a hold resumes the pace.
    std::uint64_t recordedMs_ = 0;
    std::uint64_t shownMs_ = 0;
    std::uint32_t pollsUnlooked_ = 0;
    std::function<void()> holdChanged_;
};

}  // namespace racer
