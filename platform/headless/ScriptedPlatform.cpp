/*
 * Drives the game's polls and waits from a queue of entries and a clock moved by hand. The builder
 * methods append entries; pollKey has takeEntry feed one to the key router or straight to the key
 * queue, then returns a key from that queue. Both hooks run before the poll or wait moves the
 * clock, and may themselves move it or add entries.
 */
#include "platform/headless/ScriptedPlatform.h"

#include <cmath>

namespace racer {

ScriptedPlatform::ScriptedPlatform(std::uint32_t timeOfDayMs)
    : PlatformCore(GameClock(clockSource_, 0, timeOfDayMs % kMillisecondsPerDay)) {}

ScriptedPlatform& ScriptedPlatform::press(const KeyDown& key, int times) {
    for (int i = 0; i < times; ++i) {
        script_.push_back(Entry{std::string(), key, 1});
    }
    return *this;
}

ScriptedPlatform& ScriptedPlatform::pressAll(std::initializer_list<KeyDown> keys) {
    for (const KeyDown& k : keys) {
        press(k);
    }
    return *this;
}

ScriptedPlatform& ScriptedPlatform::type(std::string_view key, int times) {
    for (int i = 0; i < times; ++i) {
        script_.push_back(Entry{std::string(key), std::nullopt, 1});
    }
    return *this;
}

ScriptedPlatform& ScriptedPlatform::typeAll(std::initializer_list<std::string_view> keys) {
    for (std::string_view k : keys) {
        type(k);
    }
    return *this;
}

ScriptedPlatform& ScriptedPlatform::emptyPolls(std::uint64_t count) {
    // An entry of 0 polls would wrap round on takeEntry's first decrement and practically never
    // end.
    if (count > 0) {
        script_.push_back(Entry{std::string(), std::nullopt, count});
    }
    return *this;
}

ScriptedPlatform& ScriptedPlatform::endRunWhenScriptEnds(bool end) {
    endRun_ = end;
    return *this;
}

void ScriptedPlatform::setTimeOfDay(std::uint32_t timeOfDayMs) {
    const std::uint32_t now = clock().startTimeOfDayMs() + clockSource_.processMs;
    const std::uint32_t current = now % kMillisecondsPerDay;
    const std::uint32_t target = timeOfDayMs % kMillisecondsPerDay;
    // Adding a day keeps the unsigned difference from wrapping: from 23:00 to 01:00 this adds two
    // hours, and to the current time nothing.
    clockSource_.processMs += (target + kMillisecondsPerDay - current) % kMillisecondsPerDay;
}

bool ScriptedPlatform::takeEntry() {
    if (script_.empty()) {
        return false;
    }
    Entry& entry = script_.front();
    if (entry.down) {
        router_.press(*entry.down);
    } else if (!entry.key.empty()) {
        PlatformCore::keys().push(entry.key);
    }
    if (--entry.polls == 0) {
        script_.pop_front();
    }
    return true;
}

std::string ScriptedPlatform::pollKey() {
    ++polls_;
    if (onPoll) {
        onPoll(*this);
    }
    bool taken = takeEntry();
    // Held: the game waits in this poll for the key that ends the hold.
    while (taken && control_.paused() && !control_.stopPending()) {
        taken = takeEntry();
    }
    // Throwing here leaves the clock unmoved and queued keys unreturned, though the poll is
    // already counted.
    if (control_.stopPending() || (!taken && endRun_)) {
        throw ScriptEnded{};
    }
    clockSource_.processMs += msPerPoll_;
    return PlatformCore::keys().pop();
}

void ScriptedPlatform::waitSeconds(double seconds) {
    waits_.push_back(seconds);
    if (onWait) {
        onWait(*this, seconds);
    }
    // Infinite, NaN, zero and negative waits are recorded but move no clock; 1.5 seconds adds 1500
    // ms.
    if (std::isfinite(seconds) && seconds > 0) {
        clockSource_.processMs += static_cast<std::uint32_t>(std::llround(seconds * 1000.0));
    }
}

}  // namespace racer
