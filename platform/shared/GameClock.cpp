#include "platform/shared/GameClock.h"

#include <chrono>
#include <ctime>
#include <thread>

#include "platform/shared/Rounding.h"

namespace racer {

namespace {

std::int64_t steadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The clock ticks 18.2 times a second; this is the double nearest 18.2, not the exact rate.
constexpr double kTicksPerSecond = 18.2;

// A calendar clock that has not moved after this much process time, or after this many reads
// (several seconds of 1 ms sleeps), is taken as it stands: a stuck clock must not hold start-up
// for ever (see docs/faithfulness.md).
constexpr std::uint32_t kLongestAlignmentMs = 2000;
constexpr int kMostCalendarReads = 5000;

}  // namespace

SystemClockSource::SystemClockSource() : baseNanoseconds_(steadyNanoseconds()) {}

std::uint32_t SystemClockSource::processMilliseconds() {
    const std::int64_t elapsedMs = (steadyNanoseconds() - baseNanoseconds_) / 1'000'000;
    // The count wraps at 2^32, like the game's 32-bit tick counter.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(elapsedMs));
}

std::optional<std::int64_t> SystemClockSource::calendarSeconds() {
    const std::time_t now = std::time(nullptr);
    if (now == static_cast<std::time_t>(-1)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(now);
}

std::optional<std::uint32_t> SystemClockSource::localSecondOfDay(std::int64_t calendarSeconds) {
    const auto when = static_cast<std::time_t>(calendarSeconds);
    std::tm local{};
    if (localtime_r(&when, &local) == nullptr) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
}

float clockReadingAt(std::uint32_t timeOfDayMs) {
    const double seconds = static_cast<double>(timeOfDayMs % kMillisecondsPerDay) / 1000.0;
    // Whole ticks round to nearest, ties to even; the last 27 ms of the day already give 86400.
    const double ticks = nearestEven(seconds * kTicksPerSecond);
    // Divided in double, then narrowed to single.
    return static_cast<float>(ticks / kTicksPerSecond);
}

GameClock::GameClock(ClockSource& source, std::uint32_t startProcessMs,
                     std::uint32_t startTimeOfDayMs)
    : source_(&source), startProcessMs_(startProcessMs), startTimeOfDayMs_(startTimeOfDayMs) {}

GameClock GameClock::alignedToSecond(ClockSource& source) {
    std::optional<std::int64_t> calendar = source.calendarSeconds();
    std::uint32_t processMs = source.processMilliseconds();
    if (calendar) {
        const std::int64_t first = *calendar;
        const std::uint32_t waitStart = processMs;
        for (int reads = 0; reads < kMostCalendarReads; ++reads) {
            const std::optional<std::int64_t> reading = source.calendarSeconds();
            processMs = source.processMilliseconds();
            if (!reading) {
                // The calendar clock went away while we waited: keep the second we had.
                break;
            }
            if (*reading != first) {
                calendar = reading;
                break;
            }
            if (processMs - waitStart >= kLongestAlignmentMs) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Without a calendar clock the local time of calendar time 0 is used.
    const std::optional<std::uint32_t> secondOfDay = source.localSecondOfDay(calendar.value_or(0));
    const std::uint32_t timeOfDayMs = secondOfDay ? (*secondOfDay % 86'400) * 1000 : 0;
    return GameClock(source, processMs, timeOfDayMs);
}

float GameClock::readClock() const {
    // Unsigned 32-bit arithmetic, so the process clock may wrap between start and now.
    const std::uint32_t now = source_->processMilliseconds();
    return clockReadingAt(now - startProcessMs_ + startTimeOfDayMs_);
}

}  // namespace racer
