#pragma once

#include <cstdint>
#include <optional>

namespace racer {

// Where the game's time comes from. The desktop program reads the operating system; tests set
// any time of day and any process time.
class ClockSource {
  public:
    virtual ~ClockSource() = default;
    // Milliseconds since the process started, wrapping at 2^32.
    virtual std::uint32_t processMilliseconds() = 0;
    // Whole seconds of calendar time, or nothing when the calendar clock is unavailable.
    virtual std::optional<std::int64_t> calendarSeconds() = 0;
    // Local time of day of a calendar second, as hour*3600 + minute*60 + second, or nothing
    // when local time cannot be determined.
    virtual std::optional<std::uint32_t> localSecondOfDay(std::int64_t calendarSeconds) = 0;
};

// The operating system's clocks: a monotonic clock counted from construction, time() and
// localtime_r().
class SystemClockSource final : public ClockSource {
  public:
    SystemClockSource();
    std::uint32_t processMilliseconds() override;
    std::optional<std::int64_t> calendarSeconds() override;
    std::optional<std::uint32_t> localSecondOfDay(std::int64_t calendarSeconds) override;

  private:
    std::int64_t baseNanoseconds_;
};

inline constexpr std::uint32_t kMillisecondsPerDay = 86'400'000;

// The time-of-day clock at a resolution of 1/18.2 s: seconds since local midnight.
// `timeOfDayMs` is taken modulo one day. 00:00:01.000 gives 0.9890109896659851; the last 27 ms
// of the day already give 86400.0.
float clockReadingAt(std::uint32_t timeOfDayMs);

// The game's clock: local time of day, counted on the process clock from a start point that
// start-up aligns to a calendar-second boundary: `startProcessMs` on the process clock is
// `startTimeOfDayMs` of local time. Both are milliseconds; only readClock counts in ticks.
class GameClock {
  public:
    GameClock(ClockSource& source, std::uint32_t startProcessMs, std::uint32_t startTimeOfDayMs);

    // Reads the calendar clock until its value changes and records that moment; this can take up
    // to one second. Without a calendar clock there is no wait and calendar time 0 is used;
    // without local time the start time of day is 0.
    static GameClock alignedToSecond(ClockSource& source);

    // Seconds since local midnight, a multiple of 1/18.2 s, 0.0 up to 86400.0.
    [[nodiscard]] float readClock() const;
    // The process clock in milliseconds, for timing waits.
    [[nodiscard]] std::uint32_t processMilliseconds() const {
        return source_->processMilliseconds();
    }

    [[nodiscard]] std::uint32_t startProcessMs() const { return startProcessMs_; }
    [[nodiscard]] std::uint32_t startTimeOfDayMs() const { return startTimeOfDayMs_; }

  private:
    ClockSource* source_;
    std::uint32_t startProcessMs_;
    std::uint32_t startTimeOfDayMs_;
};

}  // namespace racer
