#pragma once

#include "platform/shared/GameClock.h"

namespace racer {

// The browser's clocks: its monotonic clock counted from construction, its calendar clock and
// its local time of day (the time zone the browser reports).
class WebClockSource final : public ClockSource {
  public:
    WebClockSource();
    std::uint32_t processMilliseconds() override;
    std::optional<std::int64_t> calendarSeconds() override;
    std::optional<std::uint32_t> localSecondOfDay(std::int64_t calendarSeconds) override;

  private:
    double baseMs_;
};

}  // namespace racer
