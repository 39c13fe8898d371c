#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "platform/shared/KeyDown.h"
#include "platform/shared/KeyRouter.h"

namespace racer {

// The keys of controls that have no keyboard's repeat of their own: the page's touch pad and game
// pads. A control's key goes down when the control is pressed and, for a control that repeats,
// again at the keyboard's usual pace while it is held: first after half a second, then 30 times a
// second. Any number of controls can be held at once. Every key goes through the shared key path.
// Used on the window thread only.
class HeldKeys {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kRepeatDelay{500};
    static constexpr std::chrono::microseconds kRepeatInterval{33'333};

    explicit HeldKeys(KeyRouter& router) : router_(&router) {}

    // The control `control` (a number the caller chooses, one per control) went down: its key
    // goes down at once. A control already held changes nothing.
    void press(int control, const KeyDown& key, bool repeats, Clock::time_point now);
    // The control came up; nothing if it was not held.
    void release(int control);
    // Every repeat due by `now`, in the order they fell due. A window thread that was held up
    // does not make up for the time: each held control repeats at most once per call.
    void tick(Clock::time_point now);
    // When the next repeat falls due, for a window thread that sleeps until something happens.
    [[nodiscard]] std::optional<Clock::time_point> nextRepeat() const;
    [[nodiscard]] bool held(int control) const;

  private:
    struct Held {
        int control;
        KeyDown key;
        bool repeats;
        Clock::time_point due;
    };

    KeyRouter* router_;
    std::vector<Held> held_;
};

}  // namespace racer
