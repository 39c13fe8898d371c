#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless/ManualClockSource.h"
#include "platform/shared/KeyDown.h"
#include "platform/shared/KeyRouter.h"
#include "platform/shared/PlatformCore.h"
#include "platform/shared/RunControl.h"

namespace racer {

// The headless backend: the game without a window, a thread or real time. The real screen, key
// queue, clock arithmetic and random generator, with keys fed from a script and time set by
// its owner; frames come out as the screen's memory. The tests, the fuzz target, the
// benchmarks and the picture generator run the game on it.
//
// Each poll takes the next script entry: a pressed key goes down the shared key path
// (KeyRouter) as a window's key does, with its translation and the pause rule; a game string
// goes straight into the real queue; an empty-poll entry puts nothing. Then the oldest queued
// key is returned. While Pause holds the game, a poll goes on taking entries until a key ends
// the hold, as a window's game thread is held in its poll: the entries taken while held are no
// polls of the game and move no clock. Keys pushed into keys() directly wait in the queue like
// keys typed during a pass. When the script is used up, polls find nothing, or, with
// endRunWhenScriptEnds(), the run ends by throwing ScriptEnded out of the game; a key that ends
// the program (Ctrl+Break, Alt+F4) ends the run the same way.
class ScriptedPlatform final : public PlatformCore, private KeyEffects {
  public:
    struct ScriptEnded {};

    // The clock starts at `timeOfDayMs` local time and stands still until the test moves it.
    explicit ScriptedPlatform(std::uint32_t timeOfDayMs = 0);

    // Script -------------------------------------------------------------------------------
    // `key` pressed `times` times, one poll each, through the shared key path.
    ScriptedPlatform& press(const KeyDown& key, int times = 1);
    ScriptedPlatform& pressAll(std::initializer_list<KeyDown> keys);
    // The game string `key` queued `times` times, one poll each, past the key path.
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
    // What the key path asked of the backend: display changes (Alt+Enter), and whether the
    // program was ended.
    [[nodiscard]] int displayModeChanges() const { return displayModeChanges_; }
    [[nodiscard]] bool programEnded() const { return control_.stopPending(); }
    [[nodiscard]] bool paused() const { return control_.paused(); }

    // Platform -----------------------------------------------------------------------------
    void enterFullScreen() override { ++fullScreenRequests_; }
    std::string pollKey() override;
    // Moves the clock on by `seconds` and records the wait; returns at once.
    void waitSeconds(double seconds) override;

  private:
    struct Entry {
        std::string key;              // pushed into the queue when not empty
        std::optional<KeyDown> down;  // or pressed through the key path
        std::uint64_t polls = 1;      // polls this entry lasts (empty-poll entries only)
    };

    void cycleDisplayMode() override { ++displayModeChanges_; }
    void endProgram() override { control_.requestStop(); }
    // Takes the next entry; false when the script is used up.
    bool takeEntry();

    ManualClockSource clockSource_;
    RunControl control_;
    KeyRouter router_{PlatformCore::keys(), control_, *this};
    std::deque<Entry> script_;
    bool endRun_ = false;
    std::uint32_t msPerPoll_ = 0;
    std::uint64_t polls_ = 0;
    std::vector<double> waits_;
    int fullScreenRequests_ = 0;
    int displayModeChanges_ = 0;
};

}  // namespace racer
