#pragma once

#include <cstdint>
#include <functional>

#include "platform/shared/ThreadedPlatform.h"
#include "replay/ReplayPlayer.h"

namespace racer {

// A replay in a window or a page: the game's thread plays it on the backend's platform at the
// recorded pace, the window shows it, Pause holds it (paused time does not count in the pace),
// and the keys typed meanwhile are taken from the queue and dropped. When the replay ends, the
// window shows the frame as the replay left it, and the thread holds it until the program ends.
class ThreadedStage final : public ReplayStage {
  public:
    // `report` is told how the replay ended, once, on the game thread.
    ThreadedStage(ThreadedPlatform& platform, std::function<void(const ReplayOutcome&)> report);

    PlatformCore& platform() override { return *platform_; }
    void poll() override;
    void paceTo(std::uint64_t recordedMs) override;
    [[noreturn]] void end(const ReplayOutcome& outcome) override;

  private:
    // The process clock in milliseconds, counted in 64 bits across its 32-bit wrap.
    std::uint64_t nowMs();
    // Holds while the game is held (paused, unseen); the time held does not count in the pace.
    void holdWhileHeld();

    ThreadedPlatform* platform_;
    std::function<void(const ReplayOutcome&)> report_;
    std::uint32_t lastRead_;
    std::uint64_t nowMs_ = 0;
    // When recorded millisecond 0 is due, on nowMs's count.
    std::uint64_t startMs_ = 0;
};

}  // namespace racer
