#pragma once

#include <cstdint>
#include <deque>

namespace racer {

// Decides when Pause holds the game and which key ends the hold.
//
// Key presses reach the window layer twice: through the toolkit's key callbacks, and through a
// second X connection that alone sees Pause, read whenever it has something and at the start of
// every key callback. Both show the presses that the toolkit reports in the same order, but
// either side may see a press first. The gate pairs the two sightings of each such press, in
// order, so that the key that ends a pause resumes the game exactly once and goes no further,
// and keys typed just before Pause still reach the game, whichever side sees them first. A
// sighting whose pair does not come within a few ticks expires.
//
// Only a key of the game ends a pause. Lone modifiers (Shift, Ctrl, Alt, the locks) do not, so
// Ctrl+Break still works while the game is held; program keys (Alt+F4, Alt+Enter) act at once
// and leave the game held. A second Pause while paused changes nothing.
// Why the key that ends a pause is not queued: see docs/faithfulness.md.
class PauseGate {
  public:
    enum class Effect : std::uint8_t { None, Pause, Resume };
    enum class Key : std::uint8_t {
        Game,      // any key that is neither of the others
        Modifier,  // Shift, Ctrl, Alt, Super or a lock key alone
        Program,   // a key the window acts on itself: Alt+F4, Alt+Enter
    };

    // Ticks a sighting waits for its pair. The toolkit reports a press within one pass of its
    // event loop after the second connection could have seen it.
    static constexpr int kPairingTicks = 3;

    // The second connection saw Pause.
    Effect watchedPause();
    // The second connection saw any other key go down. `reachesWindow`: the toolkit reports
    // this key to a key callback too.
    Effect watchedKey(Key key, bool reachesWindow);

    struct Verdict {
        Effect effect = Effect::None;
        // false: the key ended the pause, or is a modifier during it. A program key is always
        // handed on.
        bool handOn = true;
    };
    // A key callback of the toolkit, after the second connection has been read.
    Verdict windowKey(Key key);

    // A timer tick: sightings age and expire.
    void tick();
    // Some sighting still waits for its pair, so ticks matter.
    [[nodiscard]] bool pairing() const { return !watchedOnly_.empty() || !windowOnly_.empty(); }

    [[nodiscard]] bool paused() const { return paused_; }

  private:
    struct Sighting {
        bool endedPause = false;
        int age = 0;
    };
    static void age(std::deque<Sighting>& sightings);
    [[nodiscard]] bool endsPause(Key key) const { return paused_ && key == Key::Game; }

    bool paused_ = false;
    std::deque<Sighting> watchedOnly_;  // seen by the second connection, not yet by the window
    std::deque<Sighting> windowOnly_;   // reported by the window, not yet seen by the connection
};

}  // namespace racer
