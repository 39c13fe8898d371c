#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/shared/KeyTranslation.h"

namespace racer {

// A key going down in the page, as the browser's KeyboardEvent reports it.
struct BrowserKey {
    std::string_view key;   // KeyboardEvent.key: "a", "A", "8", "ArrowUp", "F5", "Enter"...
    std::string_view code;  // KeyboardEvent.code: the key's place, "KeyA", "Numpad8", "Pause"...
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    bool meta = false;
};

// What the page makes of a browser key before the game's own translation.
struct PageKey {
    enum class Kind : std::uint8_t {
        Game,      // `event` goes through translateKey like a key of the desktop's window
        Modifier,  // a lone modifier or lock: goes down, queues nothing, never ends a pause
        Pause,     // holds the game
        Break,     // Ctrl+Break: ends the game
        Other,     // a key the game has no name for: goes down and queues nothing
    };
    Kind kind = Kind::Other;
    std::optional<KeyEvent> event;
    // The browser's own shortcuts: the function keys and everything typed with Ctrl, Alt or
    // Meta, except Alt+Enter. The game may still queue them, but the page never keeps them from
    // the browser, so F5, F11, Ctrl+W, Ctrl+T, Ctrl+L and Alt+Left keep working.
    bool browsersOwn = false;
};

// The browser's key as the desktop's window system would report it: the character after
// Shift, Num Lock and Ctrl (Ctrl+A gives 1, Ctrl+3 gives 27), or the special key. Keypad keys
// with Num Lock on arrive from the browser as digits, without it as arrows and editing keys.
PageKey readBrowserKey(const BrowserKey& key);

}  // namespace racer
