// The page's clock, run under node: the browser backend's clock source behind the game's own
// clock, aligned as at start-up. Prints one JSON object with what the game would read, and when.
// The page's tests compare it with the local time of the time zone they set.

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/shared/GameClock.h"
#include "platform/web/WebClockSource.h"

int main() {
    racer::WebClockSource source;
    const racer::GameClock clock = racer::GameClock::alignedToSecond(source);
    const std::uint32_t before = clock.processMilliseconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::uint32_t after = clock.processMilliseconds();
    const float reading = clock.readClock();
    const auto calendar = source.calendarSeconds();
    std::printf(
        "{\"reading\": %.9g, \"startTimeOfDayMs\": %u, \"calendarSeconds\": %lld, "
        "\"processBefore\": %u, \"processAfter\": %u}\n",
        static_cast<double>(reading), clock.startTimeOfDayMs(),
        static_cast<long long>(calendar.value_or(-1)), before, after);
}
