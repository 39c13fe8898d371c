#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shared/PlatformCore.h"

namespace racer {

// A clock that moves only when it is told to: its owner sets every reading.
class ManualClockSource final : public ClockSource {
  public:
    std::uint32_t processMs = 0;
    std::optional<std::int64_t> calendar = 0;
    std::optional<std::uint32_t> secondOfDay = 0;

    std::uint32_t processMilliseconds() override { return processMs; }
    std::optional<std::int64_t> calendarSeconds() override { return calendar; }
    std::optional<std::uint32_t> localSecondOfDay(std::int64_t) override { return secondOfDay; }
};

// The headless backend: the game without a window, a thread or real time. The real screen, key
// queue, clock arithmetic and random generator, with keys fed from a script and time set by
// its owner; frames come out as the screen's memory. The tests, the fuzz target, the
// benchmarks and the picture generator run the game on it.
//
// Each poll takes the next script entry: a key entry puts its key into the real queue, an
// empty-poll entry puts nothing; then the oldest queued key is returned. Keys pushed into keys()
// directly wait in the queue like keys typed during a pass. When the script is used up, polls
// find nothing, or, with endRunWhenScriptEnds(), the run ends by throwing ScriptEnded out of the
// game.
class ScriptedPlatform final : public PlatformCore {
  public:
    struct ScriptEnded {};

    // The clock starts at `timeOfDayMs` local time and stands still until the test moves it.
    explicit ScriptedPlatform(std::uint32_t timeOfDayMs = 0);

    // Script -------------------------------------------------------------------------------
    // `key` typed `times` times, one poll each.
    ScriptedPlatform& type(std::string_view key, int times = 1);
    ScriptedPlatform& typeAll(std::initializer_list<std::string_view> keys);
    ScriptedPlatform& emptyPolls(std::uint64_t count);
    ScriptedPlatform& endRunWhenScriptEnds(bool end = true);
    [[nodiscard]] bool scriptUsedUp() const { return script_.empty(); }

    // Called at the start of every poll, before the script entry is taken.
    std::function<void(ScriptedPlatform&)> onPoll;
    // Called once at the start of every wait.
    std::function<void(ScriptedPlatform&, double seconds)> onWait;

    // Time ---------------------------------------------------------------------------------
    void advanceMilliseconds(std::uint32_t ms) { clockSource_.processMs += ms; }
    // Moves the clock to a local time of day, forwards across midnight if need be.
    void setTimeOfDay(std::uint32_t timeOfDayMs);
    // Milliseconds added to the clock after each poll; 0 by default.
    void setMillisecondsPerPoll(std::uint32_t ms) { msPerPoll_ = ms; }

    // What the game did -------------------------------------------------------------------
    [[nodiscard]] std::uint64_t pollCount() const { return polls_; }
    [[nodiscard]] const std::vector<double>& waits() const { return waits_; }
    [[nodiscard]] int fullScreenRequests() const { return fullScreenRequests_; }

    // Platform -----------------------------------------------------------------------------
    void enterFullScreen() override { ++fullScreenRequests_; }
    std::string pollKey() override;
    // Moves the clock on by `seconds` and records the wait; returns at once.
    void waitSeconds(double seconds) override;

  private:
    struct Entry {
        std::string key;          // pushed into the queue when not empty
        std::uint64_t polls = 1;  // polls this entry lasts (empty-poll entries only)
    };

    ManualClockSource clockSource_;
    std::deque<Entry> script_;
    bool endRun_ = false;
    std::uint32_t msPerPoll_ = 0;
    std::uint64_t polls_ = 0;
    std::vector<double> waits_;
    int fullScreenRequests_ = 0;
};

}  // namespace racer
