#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "platform/shared/KeyRouter.h"

namespace racer {

// The game pads: SDL's game-controller subsystem, started for controllers only (the window stays
// FreeGLUT's), whose built-in mapping database names the buttons of the pads players own. Every
// pad present at start-up and every pad plugged in later is opened; each pad's buttons and left
// stick go through the shared pad mapping and held keys into the window's key path, so a pad is
// the keys 8, 2, 4, 6 (repeating while held), the space bar, Pause and Alt+Enter. If the
// subsystem cannot start, the game plays on without pads and says so in one line on standard
// error. Used on the window thread only.
//
// SDL offers nothing to wait on, so the pads are read at a modest rate: often while a pad is
// connected, so that a button acts at once, and a few times a second while none is, so that a
// pad plugged in works within a fraction of a second and an idle window stays cheap.
class PadWatch {
  public:
    using Clock = std::chrono::steady_clock;
    // How often the pads are read while one is connected: as often as the window presents at
    // most, so that a press waits no longer than a frame. And how often they are looked for while
    // none is.
    static constexpr std::chrono::microseconds kReadInterval{16'667};
    static constexpr std::chrono::milliseconds kLookInterval{250};

    explicit PadWatch(KeyRouter& keys);
    ~PadWatch();
    PadWatch(const PadWatch&) = delete;
    PadWatch& operator=(const PadWatch&) = delete;

    // Reads the pads if it is time to, and presses the held controls' repeats that are due.
    void update(Clock::time_point now);
    // When update next has something to do; nothing without pads and held controls.
    [[nodiscard]] std::optional<Clock::time_point> nextWake() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace racer
