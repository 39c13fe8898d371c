#pragma once

#include "platform/shared/KeyDown.h"

namespace racer {

// The desktop's native key map: an X key press as the shared key path's KeyDown.
//
// `keysym` is the key's symbol as the X keyboard mapping gives it with every modifier of `state`
// applied except Ctrl (Shift, Caps Lock, Num Lock and AltGr choose it), or XK_Break when Ctrl
// turned Pause into Break. `state` is the event's modifier mask: Shift, Lock (Caps Lock), Control,
// Mod1 (Alt), Mod2 (Num Lock) and Mod4 (Super) as in the standard X keymaps. Needs no connection
// to a display.
KeyDown keyDownFromX(unsigned long keysym, unsigned int state);

}  // namespace racer
