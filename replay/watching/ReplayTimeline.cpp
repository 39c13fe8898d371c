/*
 * Turns speeds and times from text into numbers and back, and relates recorded time to pass
 * boundaries and to the real clock. The parsers return either the value or the reason for refusing
 * the text. ReplayTimeline works out its boundary times once, in a single walk over inputs and
 * checkpoints, and later lookups search that list. ReplayPace keeps one pair of a real and a
 * recorded time, and dueMs measures from that pair by the speed's factor.
 */
#include "replay/watching/ReplayTimeline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace racer {

namespace {

struct SpeedName {
    std::string_view text;
    int step;
};

// Every spelling an option may give; the first of each step is the one shown.
constexpr std::array<SpeedName, 11> kSpeedNames{{
    {"1/4", -2},
    {"0.25", -2},
    {"1/2", -1},
    {"0.5", -1},
    {"1", 0},
    {"2", 1},
    {"4", 2},
    {"8", 3},
    {"16", 4},
    {"max", 5},
    {"unlimited", 5},
}};

bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whole seconds, refused past what a replay could last (a year), so that no sum overflows.
constexpr std::uint64_t kLongestSeconds = std::uint64_t{366} * 24 * 3600;

std::variant<std::uint64_t, std::string> wholeNumber(std::string_view digits,
                                                     std::string_view what) {
    if (!allDigits(digits)) {
        return "the " + std::string(what) + " are not a whole number";
    }
    std::uint64_t value = 0;
    for (const char c : digits) {
        // The limit is checked after each digit, so value is at most 31,622,400 before the next
        // multiplication and no run of digits, however long, can wrap it.
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > kLongestSeconds) {
            return "the time is longer than any replay";
        }
    }
    return value;
}

}  // namespace

ReplaySpeed ReplaySpeed::faster() const {
    return ReplaySpeed(std::min(step_ + 1, kUnlimitedStep));
}

ReplaySpeed ReplaySpeed::slower() const {
    return ReplaySpeed(std::max(step_ - 1, kSlowestStep));
}

double ReplaySpeed::factor() const {
    // Two to the power of the step: -2 gives 0.25 and 4 gives 16. The 0 for unlimited must not be
    // divided by, which dueMs avoids by returning first.
    return isUnlimited() ? 0.0 : std::ldexp(1.0, step_);
}

std::string ReplaySpeed::text() const {
    for (const SpeedName& name : kSpeedNames) {
        if (name.step == step_) {
            return std::string(name.text) + (isUnlimited() ? "" : "x");
        }
    }
    return "?";
}

std::variant<ReplaySpeed, std::string> parseReplaySpeed(std::string_view text) {
    // "2" and "2x" alike; "max" as it is.
    std::string_view factor = text;
    if (factor.ends_with('x') || factor.ends_with('X')) {
        factor.remove_suffix(1);
    }
    for (const SpeedName& name : kSpeedNames) {
        const bool unlimited = name.step == ReplaySpeed::kUnlimitedStep;
        // "max" itself ends in x and would be cut to "ma", so the unlimited names are compared
        // with the whole text. That also refuses "maxx".
        if (name.text == (unlimited ? text : factor)) {
            return ReplaySpeed(name.step);
        }
    }
    return "the speed \"" + std::string(text) + "\" is none of 1/4, 1/2, 1, 2, 4, 8, 16 and max";
}

std::variant<std::uint64_t, std::string> parseReplayTime(std::string_view text) {
    const auto refused = [text](const std::string& why) {
        return "the time \"" + std::string(text) + "\" is not seconds or M:SS: " + why;
    };
    if (text.empty()) {
        return refused("it is empty");
    }
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        const auto seconds = wholeNumber(text, "seconds");
        if (const auto* why = std::get_if<std::string>(&seconds)) {
            return refused(*why);
        }
        return std::get<std::uint64_t>(seconds) * 1000;
    }
    const std::string_view minutesText = text.substr(0, colon);
    const std::string_view secondsText = text.substr(colon + 1);
    const auto minutes = wholeNumber(minutesText, "minutes");
    if (const auto* why = std::get_if<std::string>(&minutes)) {
        return refused(*why);
    }
    if (secondsText.size() != 2 || !allDigits(secondsText)) {
        return refused("the seconds after the colon are two digits");
    }
    const auto seconds =
        static_cast<std::uint64_t>((secondsText[0] - '0') * 10 + (secondsText[1] - '0'));
    if (seconds > 59) {
        return refused("the seconds after the colon go up to 59");
    }
    // Minutes alone may be as large as the limit in seconds, so the sum is checked again:
    // 527040:00 is exactly the limit and passes, 527040:01 is refused.
    const std::uint64_t total = std::get<std::uint64_t>(minutes) * 60 + seconds;
    if (total > kLongestSeconds) {
        return refused("the time is longer than any replay");
    }
    return total * 1000;
}

std::string replayTimeText(std::uint64_t ms) {
    const std::uint64_t seconds = ms / 1000;
    const std::uint64_t rest = seconds % 60;
    // Part seconds are dropped, not rounded: 75,900 ms shows as 1:15.
    return std::to_string(seconds / 60) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
}

ReplayTimeline::ReplayTimeline(const PackedReplay& replay) {
    boundaryMs_.reserve(replay.checkpoints() + 1);
    boundaryMs_.push_back(0);
    // Inputs and checkpoints are both in the order of their lines.
    PackedReplay::Place place = replay.placeOf(0);
    std::optional<ReplayInput> input = replay.next(place);
    std::uint64_t ms = 0;
    // Inputs are taken up to each checkpoint's line, and the last one's time is the boundary. A
    // pass without inputs repeats the time before it, so neighbouring boundaries can be equal.
    // Inputs after the last checkpoint belong to no boundary and count only in totalMs_.
    for (std::uint64_t pass = 0; pass < replay.checkpoints(); ++pass) {
        const int line = replay.checkpoint(pass)->line;
        for (; input && input->line < line; input = replay.next(place)) {
            ms = input->ms;
        }
        boundaryMs_.push_back(ms);
    }
    totalMs_ = replay.inputs() == 0 ? 0 : replay.placeOf(replay.inputs()).ms;
}

std::uint64_t ReplayTimeline::boundaryMs(std::uint64_t boundary) const {
    // A boundary past the last one throws std::out_of_range.
    return boundaryMs_.at(static_cast<std::size_t>(boundary));
}

std::uint64_t ReplayTimeline::boundaryAt(std::uint64_t ms) const {
    // The first boundary after `ms`, less one; boundary 0 is at 0, so there is always one.
    const auto after = std::upper_bound(boundaryMs_.begin(), boundaryMs_.end(), ms);
    // Of equal times the latest boundary wins: with boundaries at 0, 500, 500 and 900 ms, a time
    // of 500 finds index 3 and returns 2. A time past the end returns the last boundary.
    return static_cast<std::uint64_t>(after - boundaryMs_.begin()) - 1;
}

void ReplayPace::anchor(std::uint64_t nowMs, std::uint64_t recordedMs) {
    anchorNowMs_ = nowMs;
    anchorRecordedMs_ = recordedMs;
}

void ReplayPace::setSpeed(ReplaySpeed speed, std::uint64_t nowMs, std::uint64_t recordedMs) {
    speed_ = speed;
    // With the old anchor the new speed would also apply to what has been played: after 10 s at
    // 1x, a change to 2x would make that moment due at 5 s, and the replay would rush.
    anchor(nowMs, recordedMs);
}

std::uint64_t ReplayPace::dueMs(std::uint64_t recordedMs) const {
    // Also keeps the unsigned subtraction below from wrapping for a moment before the anchor.
    if (speed_.isUnlimited() || recordedMs <= anchorRecordedMs_) {
        return anchorNowMs_;
    }
    const double real = static_cast<double>(recordedMs - anchorRecordedMs_) / speed_.factor();
    // Rounded up so that nothing is due early: 100 ms at 16x is 6.25 ms, due after 7.
    return anchorNowMs_ + static_cast<std::uint64_t>(std::ceil(real));
}

}  // namespace racer
