#pragma once

#include <cstdint>
#include <deque>

namespace racer {

// Decides when Pause holds the game and which key ends the hold.
//
// Key presses reach the window layer twice: through the toolkit's key callbacks, and through a
// second X connection that alone sees Pause, read at timer ticks and at the start of every key
// callback. Both show the presses that the toolkit reports in the same order, but either side
// may see a press first. The gate pairs the two sightings of each such press, in order, so that
// the key that ends a pause resumes the game exactly once and goes no further, and keys typed
// just before Pause still reach the game, whichever side sees them first. A sighting whose pair
// does not come within a few ticks expires.
//
// Lone modifiers (Shift, Ctrl, Alt, the locks) do not end a pause, so Ctrl+Break still works
// while the game is held. A second Pause while paused changes nothing. Why the key that ends a
// pause is not queued: see docs/faithfulness.md.
class PauseGate {
  public:
    enum class Effect : std::uint8_t { None, Pause, Resume };

    // Ticks a sighting waits for its pair. The toolkit reports a press within one pass of its
    // event loop after the second connection could have seen it, and each pass runs at most
    // one tick.
    static constexpr int kPairingTicks = 3;

    // The second connection saw Pause.
    Effect watchedPause();
    // The second connection saw any other key go down. `reachesWindow`: the toolkit reports
    // this key to a key callback too.
    Effect watchedKey(bool isModifier, bool reachesWindow);

    struct Verdict {
        Effect effect = Effect::None;
        bool handOn = true;  // false: the key ended the pause, or is a modifier during it
    };
    // A key callback of the toolkit, after the second connection has been read.
    Verdict windowKey(bool isModifier);

    // A timer tick: sightings age and expire.
    void tick();

    [[nodiscard]] bool paused() const { return paused_; }

  private:
    struct Sighting {
        bool endedPause = false;
        int age = 0;
    };
    static void age(std::deque<Sighting>& sightings);

    bool paused_ = false;
    std::deque<Sighting> watchedOnly_;  // seen by the second connection, not yet by the window
    std::deque<Sighting> windowOnly_;   // reported by the window, not yet seen by the connection
};

}  // namespace racer
