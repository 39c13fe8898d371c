#pragma once

#include <array>
#include <cstdint>

#include "platform/shared/HeldKeys.h"

namespace racer {

// A game pad's controls, as the standard layouts name them (the browser's standard mapping, the
// desktop's game-controller database).
enum class PadButton : std::uint8_t {
    A,  // the lower face button
    B,
    X,
    Y,
    Back,  // Back, Select, View, Share
    Start,
    DPadUp,
    DPadDown,
    DPadLeft,
    DPadRight,
};
inline constexpr std::size_t kPadButtons = static_cast<std::size_t>(PadButton::DPadRight) + 1;

// One pad at one moment: the buttons held and the left stick's position, each axis -1..1 with y
// growing downwards.
struct PadState {
    std::array<bool, kPadButtons> buttons{};
    float stickX = 0;
    float stickY = 0;

    [[nodiscard]] bool operator[](PadButton b) const {
        return buttons[static_cast<std::size_t>(b)];
    }
    void set(PadButton b, bool down) { buttons[static_cast<std::size_t>(b)] = down; }
};

// What a pad is to the game, the same on every backend: the D-pad and the left stick are the
// keys 8, 2, 4 and 6 and repeat while held, A is the space bar, Start is Pause and Back the display
// key. A stick counts as pushed past half way and as let go below two fifths, so that it does not
// flicker at the edge. Several pads may be used at once.
class PadMapping {
  public:
    explicit PadMapping(HeldKeys& keys) : keys_(&keys) {}

    // Pad `pad` (0..kMostPads-1) now stands as `state`: each control that changed goes down or up.
    void update(int pad, const PadState& state, HeldKeys::Clock::time_point now);
    // The pad went away: everything it held comes up.
    void unplug(int pad);

    static constexpr int kMostPads = 8;

  private:
    // The game's controls of one pad: the four directions, then the buttons of kButtonKeys.
    static constexpr int kControls = 7;
    struct Pad {
        std::array<bool, kControls> down{};
    };

    HeldKeys* keys_;
    std::array<Pad, kMostPads> pads_{};
};

}  // namespace racer
