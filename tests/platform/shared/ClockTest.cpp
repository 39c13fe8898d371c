/*
 * Checks how a time of day in milliseconds becomes a clock reading in seconds, and how a running
 * clock finds that time of day. clockReadingAt rounds to whole ticks of 1/18.2 second; GameClock
 * adds the process time since its start to a starting time of day and gives the same readings.
 * GameClock::alignedToSecond chooses that start by reading the calendar until its second changes.
 * The GameClock tests move a ManualClockSource by hand, so no real time has to pass; the last test
 * reads the system's own clocks.
 */
#include "platform/shared/GameClock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace racer {
namespace {

// One row of the table: a time of day in milliseconds, which may pass the end of the day, and the
// exact single-precision reading expected for it.
struct Reading {
    std::string name;
    std::uint32_t timeOfDayMs;
    float seconds;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in a failure instead of
// the raw bytes.
void PrintTo(const Reading& reading, std::ostream* out) {
    *out << reading.name;
}

class ClockReading : public ::testing::TestWithParam<Reading> {};

TEST_P(ClockReading, StepsEvery18Point2thOfASecond) {
    // Compared exactly, with no tolerance: 27 ms is 0.4914 ticks and rounds to tick 0, 28 ms is
    // 0.5096 ticks and must give the very float nearest to 1 / 18.2.
    EXPECT_EQ(clockReadingAt(GetParam().timeOfDayMs), GetParam().seconds);
}

// k = ms/1000 * 18.2 rounded ties to even; the reading is k / 18.2 narrowed to single.
INSTANTIATE_TEST_SUITE_P(
    TimesOfDay, ClockReading,
    ::testing::Values(
        Reading{"Midnight", 0, 0.0F}, Reading{"Ms27", 27, 0.0F},
        Reading{"Ms28", 28, 0.05494505539536476F}, Reading{"Ms82", 82, 0.05494505539536476F},
        Reading{"Ms83", 83, 0.10989011079072952F}, Reading{"OneSecond", 1000, 0.9890109896659851F},
        // 7.5 s is 136.5 ticks exactly: ties to even gives tick 136, not 137.
        Reading{"TickTieRoundsToEven", 7500, 7.4725275039672852F},
        Reading{"Noon", 43'200'000, 43200.0F},
        Reading{"Last28thMsOfDay", 86'399'972, 86399.9453125F},
        Reading{"Last27Ms", 86'399'973, 86400.0F}, Reading{"LastMs", 86'399'999, 86400.0F},
        Reading{"NextMidnight", 86'400'000, 0.0F},
        Reading{"TakenModuloADay", 86'401'000, 0.9890109896659851F}),
    [](const auto& instance) { return instance.param.name; });

// Tick 1572479 is the last below midnight; its reading must stay distinct from 86400.
TEST(ClockTest, SuccessiveTicksStayDistinctInSinglePrecision) {
    float previous = clockReadingAt(0);
    int steps = 0;
    // A tick lasts about 54.9 ms, so going by single milliseconds cannot jump over one.
    for (std::uint32_t ms = 1; ms < kMillisecondsPerDay; ++ms) {
        const float now = clockReadingAt(ms);
        if (now != previous) {
            // A change must always be a rise; the assert stops at the first failure rather than
            // reporting thousands.
            ASSERT_GT(now, previous) << ms;
            ++steps;
        }
        previous = now;
    }
    // 86400 s * 18.2 = 1572480 ticks. If two neighbouring ticks narrowed to the same float, the
    // count would come out lower.
    EXPECT_EQ(steps, 1'572'480);
}

// A process clock the test moves by hand, with a calendar clock that may advance on reads.
class ManualClockSource final : public ClockSource {
  public:
    std::uint32_t processMs = 0;
    // Lets process time pass inside a start-up that only polls the calendar; at 0 the process
    // clock stands still unless the test moves it.
    std::uint32_t msPerCalendarRead = 0;
    // Calendar readings in turn; the last repeats. Empty: no calendar clock.
    std::vector<std::optional<std::int64_t>> calendarReadings;
    // Empty means that no local time can be had.
    std::optional<std::uint32_t> secondOfDay;
    std::vector<std::int64_t> localTimeAskedFor;
    int calendarReads = 0;

    std::uint32_t processMilliseconds() override { return processMs; }
    std::optional<std::int64_t> calendarSeconds() override {
        // Time moves before the answer is chosen, so the first read already costs one step.
        processMs += msPerCalendarRead;
        // Counted even when there is no answer, so a test can tell how often start-up asked.
        const auto i = static_cast<std::size_t>(calendarReads++);
        if (calendarReadings.empty()) {
            return std::nullopt;
        }
        // The empty list has returned above, so size() - 1 cannot wrap round.
        return calendarReadings[std::min(i, calendarReadings.size() - 1)];
    }
    std::optional<std::uint32_t> localSecondOfDay(std::int64_t calendar) override {
        localTimeAskedFor.push_back(calendar);
        return secondOfDay;
    }
};

TEST(ClockTest, ReadsLocalTimeCountedFromTheStartOnTheProcessClock) {
    ManualClockSource source;
    source.processMs = 5000;
    const GameClock clock(source, 5000, 43'200'000);
    EXPECT_EQ(clock.readClock(), 43200.0F);
    // The clock asks the source anew at each reading, so moving the source is enough to move the
    // clock.
    source.processMs += 1000;
    EXPECT_EQ(clock.readClock(), clockReadingAt(43'201'000));
    EXPECT_EQ(clock.processMilliseconds(), 6000U);
}

TEST(ClockTest, FollowsTheProcessClockAcrossItsWrapAt2To32) {
    ManualClockSource source;
    const std::uint32_t startProcessMs = 0xFFFF'FF00;  // 256 ms before the wrap
    const GameClock clock(source, startProcessMs, 1000);
    source.processMs = 0x100;  // wrapped: 512 ms after the start
    // Unsigned subtraction carries over the wrap: 0x100 - 0xFFFFFF00 is 512 modulo 2^32, and 1000
    // + 512 = 1512.
    EXPECT_EQ(clock.readClock(), clockReadingAt(1512));
    // Keeps the check above meaningful: 1000 ms is tick 18 and 1512 ms is tick 28, so a clock that
    // had not moved would fail it.
    EXPECT_NE(clockReadingAt(1512), clockReadingAt(1000));
}

TEST(ClockTest, FallsBackToZeroAtMidnight) {
    ManualClockSource source;
    const GameClock clock(source, 0, 86'399'000);
    // 86399000 + 972 is the last millisecond that rounds to the tick before midnight. One more
    // reads a full 86400, and only at 1000, a whole day, does the reading drop to 0.
    source.processMs = 972;
    EXPECT_LT(clock.readClock(), 86400.0F);
    source.processMs = 973;
    EXPECT_EQ(clock.readClock(), 86400.0F);
    source.processMs = 1000;
    EXPECT_EQ(clock.readClock(), 0.0F);
    source.processMs = 2000;
    EXPECT_EQ(clock.readClock(), 0.9890109896659851F);
}

TEST(ClockTest, StartUpWaitsForTheNextCalendarSecond) {
    ManualClockSource source;
    source.processMs = 10;
    source.msPerCalendarRead = 100;
    source.calendarReadings = {700, 700, 700, 701, 702};
    source.secondOfDay = 12 * 3600;
    const GameClock clock = GameClock::alignedToSecond(source);

    // The fourth read saw the second change; the start is taken right then.
    EXPECT_EQ(source.calendarReads, 4);
    // 10 + 4 reads * 100 ms = 410.
    EXPECT_EQ(clock.startProcessMs(), 410U);
    // Local time is looked up once, for the new second 701 and not for the 700 seen before it.
    EXPECT_EQ(source.localTimeAskedFor, std::vector<std::int64_t>{701});
    EXPECT_EQ(clock.startTimeOfDayMs(), 43'200'000U);
    EXPECT_EQ(clock.readClock(), 43200.0F);
}

TEST(ClockTest, WithoutACalendarClockStartUpUsesTheLocalTimeOfCalendarZero) {
    ManualClockSource source;
    source.processMs = 123;
    source.secondOfDay = 3600;
    const GameClock clock = GameClock::alignedToSecond(source);
    // One read without an answer ends the wait at once. That read costs no time here, so the start
    // stays at 123.
    EXPECT_EQ(source.calendarReads, 1);
    EXPECT_EQ(source.localTimeAskedFor, std::vector<std::int64_t>{0});
    EXPECT_EQ(clock.startProcessMs(), 123U);
    EXPECT_EQ(clock.startTimeOfDayMs(), 3'600'000U);
}

TEST(ClockTest, WithoutLocalTimeStartUpBeginsAtMidnight) {
    ManualClockSource source;
    source.msPerCalendarRead = 300;
    source.calendarReadings = {5, 6};
    source.secondOfDay = std::nullopt;
    const GameClock clock = GameClock::alignedToSecond(source);
    // The second read sees 5 turn into 6, after 2 * 300 ms.
    EXPECT_EQ(clock.startProcessMs(), 600U);
    EXPECT_EQ(clock.startTimeOfDayMs(), 0U);
    EXPECT_EQ(clock.readClock(), 0.0F);
}

// A calendar clock that stops answering or stands still must not hold start-up for ever.
TEST(ClockTest, StartUpGivesUpOnACalendarClockThatFailsOrStandsStill) {
    ManualClockSource vanishing;
    vanishing.msPerCalendarRead = 10;
    vanishing.calendarReadings = {40, 40, std::nullopt};
    vanishing.secondOfDay = 7;
    EXPECT_EQ(GameClock::alignedToSecond(vanishing).startTimeOfDayMs(), 7000U);
    // The third read has no answer, so the last second that was read, 40, serves for the local
    // time.
    EXPECT_EQ(vanishing.localTimeAskedFor, std::vector<std::int64_t>{40});

    ManualClockSource stuck;
    stuck.msPerCalendarRead = 250;
    stuck.calendarReadings = {40};
    stuck.secondOfDay = 8;
    const GameClock clock = GameClock::alignedToSecond(stuck);
    // The single entry repeats, so the second never changes. Ten reads of 250 ms allow the wait at
    // most 2.5 s of process time.
    EXPECT_LE(stuck.calendarReads, 10);
    EXPECT_EQ(clock.startTimeOfDayMs(), 8000U);
}

TEST(ClockTest, SystemClockCountsFromConstruction) {
    SystemClockSource source;
    const std::uint32_t first = source.processMilliseconds();
    // The count begins near 0 when the source is made; the bound of one second leaves room for a
    // slow machine.
    EXPECT_LT(first, 1000U);
    EXPECT_GE(source.processMilliseconds(), first);
    const std::optional<std::int64_t> calendar = source.calendarSeconds();
    // An assert, because the value is dereferenced below.
    ASSERT_TRUE(calendar.has_value());
    const std::optional<std::uint32_t> secondOfDay = source.localSecondOfDay(*calendar);
    ASSERT_TRUE(secondOfDay.has_value());
    EXPECT_LE(*secondOfDay, 86'400U);  // 86400 only in a leap second
}

}  // namespace
}  // namespace racer
