#include "platform/web/WebClockSource.h"

#include <emscripten/emscripten.h>

#include <cmath>

namespace racer {

namespace {

// The bodies are JavaScript, which the formatter would break.
// clang-format off
// NaN when the browser has no usable date.
EM_JS(double, calendarMilliseconds, (), { return Date.now(); });

// -1 when the browser cannot tell the local time of that moment.
EM_JS(int, localSecondOfDayAt, (double seconds), {
    const when = new Date(seconds * 1000);
    const hours = when.getHours();
    if (Number.isNaN(hours)) {
        return -1;
    }
    return hours * 3600 + when.getMinutes() * 60 + when.getSeconds();
});

// clang-format on

}  // namespace

// The page's monotonic clock (performance.now, the same origin on every thread of the page).
WebClockSource::WebClockSource() : baseMs_(emscripten_get_now()) {}

std::uint32_t WebClockSource::processMilliseconds() {
    const double elapsedMs = std::floor(emscripten_get_now() - baseMs_);
    // The count wraps at 2^32, like the game's 32-bit tick counter.
    return static_cast<std::uint32_t>(std::fmod(elapsedMs, 4294967296.0));
}

std::optional<std::int64_t> WebClockSource::calendarSeconds() {
    const double ms = calendarMilliseconds();
    if (!std::isfinite(ms)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(std::floor(ms / 1000.0));
}

std::optional<std::uint32_t> WebClockSource::localSecondOfDay(std::int64_t calendarSeconds) {
    const int second = localSecondOfDayAt(static_cast<double>(calendarSeconds));
    if (second < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(second);
}

}  // namespace racer
