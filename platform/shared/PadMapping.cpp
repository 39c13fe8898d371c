#include "platform/shared/PadMapping.h"

namespace racer {

namespace {

constexpr float kStickPushed = 0.5F;
constexpr float kStickLetGo = 0.4F;

struct PadControl {
    KeyDown key;
    bool repeats;
};

// The game's controls of a pad, in the order of PadMapping's control numbers.
constexpr std::array<PadControl, 7> kPadControls{{
    {KeyDown::typed('8'), true},                         // up
    {KeyDown::typed('2'), true},                         // down
    {KeyDown::typed('4'), true},                         // left
    {KeyDown::typed('6'), true},                         // right
    {KeyDown::typed(' '), true},                         // A
    {KeyDown::named(Key::Pause), false},                 // Start
    {KeyDown::named(Key::Enter, {.alt = true}), false},  // Back: Alt+Enter
}};

// Whether a direction is held: its D-pad button, or the stick pushed its way (and, once pushed,
// not yet let go).
bool directionHeld(bool dpad, float stick, bool wasHeld) {
    return dpad || stick >= (wasHeld ? kStickLetGo : kStickPushed);
}

}  // namespace

void PadMapping::update(int pad, const PadState& state, HeldKeys::Clock::time_point now) {
    if (pad < 0 || pad >= kMostPads) {
        return;
    }
    Pad& p = pads_[static_cast<std::size_t>(pad)];
    const std::array<bool, kControls> wanted{
        directionHeld(state[PadButton::DPadUp], -state.stickY, p.down[0]),
        directionHeld(state[PadButton::DPadDown], state.stickY, p.down[1]),
        directionHeld(state[PadButton::DPadLeft], -state.stickX, p.down[2]),
        directionHeld(state[PadButton::DPadRight], state.stickX, p.down[3]),
        state[PadButton::A],
        state[PadButton::Start],
        state[PadButton::Back],
    };
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (wanted[i] == p.down[i]) {
            continue;
        }
        p.down[i] = wanted[i];
        const int control = pad * kControls + static_cast<int>(i);
        if (wanted[i]) {
            keys_->press(control, kPadControls[i].key, kPadControls[i].repeats, now);
        } else {
            keys_->release(control);
        }
    }
}

void PadMapping::unplug(int pad) {
    if (pad < 0 || pad >= kMostPads) {
        return;
    }
    Pad& p = pads_[static_cast<std::size_t>(pad)];
    for (std::size_t i = 0; i < p.down.size(); ++i) {
        if (p.down[i]) {
            keys_->release(pad * kControls + static_cast<int>(i));
        }
    }
    p = {};
}

}  // namespace racer
