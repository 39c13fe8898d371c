#pragma once

#include <cstdint>
#include <optional>

#include "platform/shared/GameClock.h"

namespace racer {

// A clock that moves only when it is told to: its owner sets every reading. The headless backend
// keeps its time on one; a frame-exact backend of its own can too, or derive from it to count
// the game's readings.
class ManualClockSource : public ClockSource {
  public:
    std::uint32_t processMs = 0;
    std::optional<std::int64_t> calendar = 0;
    std::optional<std::uint32_t> secondOfDay = 0;

    std::uint32_t processMilliseconds() override { return processMs; }
    std::optional<std::int64_t> calendarSeconds() override { return calendar; }
    std::optional<std::uint32_t> localSecondOfDay(std::int64_t) override { return secondOfDay; }
};

}  // namespace racer
