#pragma once

#include <string_view>

#include "platform/shared/KeyDown.h"
#include "platform/shared/KeyTranslation.h"

namespace racer {

// A key going down in the page, as the browser's KeyboardEvent reports it.
struct BrowserKey {
    std::string_view key;   // KeyboardEvent.key: "a", "A", "8", "é", "ArrowUp", "F5", "Enter"...
    std::string_view code;  // KeyboardEvent.code: the key's place, "KeyA", "Numpad8", "Pause"...
    bool numpad = false;    // KeyboardEvent.location is DOM_KEY_LOCATION_NUMPAD
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    bool meta = false;
    bool altGraph = false;  // getModifierState("AltGraph")
    bool capsLock = false;
    bool numLock = false;
};

// The page's native key map: a browser key as the shared key path's KeyDown. Browsers report the
// character after Shift, Caps Lock, Num Lock and AltGr, and leave Ctrl and Alt to the page, as the
// key path wants it. Where AltGr is on, the Ctrl and Alt that some systems report with it are
// AltGr's, not the player's.
KeyDown keyDownFromBrowser(const BrowserKey& key);

// Whether the page keeps a key from the browser. The game's keys stay in the page, so that the
// digits, the space bar and the arrows never scroll it, and so do Alt+Enter, Pause and Ctrl+Break;
// the browser keeps its own: the function keys, everything typed with Ctrl, Alt or Meta, the
// modifiers and the locks, so that F5, F11, Ctrl+W, Ctrl+T, Ctrl+L and Alt+Left keep working.
bool keptFromBrowser(const KeyDown& down, KeyKind kind);

}  // namespace racer
