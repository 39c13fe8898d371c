#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/shared/KeyDown.h"

namespace racer {

// What a key is to the program, whichever backend saw it.
enum class KeyKind : std::uint8_t {
    Game,      // a key of the game: queues `key` (which may be empty) and ends a pause
    Modifier,  // Shift, Ctrl, Alt, AltGr, Meta or Fn alone
    Lock,      // Caps Lock, Num Lock, Scroll Lock
    System,    // typed with Meta: the system's or the browser's shortcut, never the game's
    Display,   // Alt+Enter: the next display mode
    Pause,     // Pause: holds the game until the next key of the game
    Quit,      // Alt+F4, Ctrl+Break: ends the game
};

struct KeyRoute {
    KeyKind kind = KeyKind::Game;
    std::string key;  // what the game's queue gets, for KeyKind::Game; empty: nothing

    friend bool operator==(const KeyRoute&, const KeyRoute&) = default;
};

// The one translation from a key going down to what the program does with it, in the way the
// PC's keyboard buffer delivered keys. In this order:
//
// - Pause is Pause; with Ctrl it is Break, which quits. Shift, Ctrl, Alt, AltGr, Meta and Fn
//   alone are modifiers, Caps Lock, Num Lock and Scroll Lock locks: neither queues anything.
// - Any other key typed with Meta belongs to the system (the window manager, the browser's tab
//   keys) and is left to it.
// - Alt+Enter (the keypad's too) cycles the display; Alt+F4 quits.
// - The function keys, arrows, Home, End, PgUp, PgDn, Ins, the keypad's Del and the keypad's 5
//   with Num Lock off queue NUL and the PC's scan code, with or without Ctrl and Alt: Up 72,
//   Down 80, Left 75, Right 77, Home 71, End 79, PgUp 73, PgDn 81, Ins 82, Del 83, keypad 5 76,
//   F1..F10 59..68, F11 133, F12 134. The grey Del key queues NUL 83 alone, nothing with Ctrl or
//   Alt.
// - Enter, Tab, Backspace and Escape queue 13, 9, 8 and 27, alone or with Ctrl; nothing with Alt.
// - A character with Ctrl and Alt together queues nothing.
// - With Alt, a letter (either case), a digit, '-' or '=' queues NUL and the PC's Alt scan code
//   (Alt+Q 16 .. Alt+M 50, Alt+1 120 .. Alt+0 129, Alt+- 130, Alt+= 131); anything else nothing.
// - With Ctrl, a character becomes a control character as the X keyboard mapping has always
//   made it: '@'..'_' and '`'..'~' keep their low five bits (Ctrl+A and Ctrl+a 1, Ctrl+[ and
//   Ctrl+{ 27, Ctrl+~ 30), Ctrl+3..7 give 27..31, Ctrl+/ 31, Ctrl+8 127, Ctrl+2 and Ctrl+Space
//   NUL; only 1..31 are queued: a lone NUL would read as the first half of an extended key.
// - Alone or with Shift, a character queues its code-page-437 byte, the PC's character set; a
//   character outside it queues nothing.
// - Print Screen, Menu and keys the backend cannot name queue nothing, but are keys of the game.
//
// So "2", "4", "6", "8" and " " come only from keys typed without Ctrl, Alt and Meta.
KeyRoute translateKey(const KeyDown& down);

// Whether some key gives `key`: a byte other than NUL, or NUL and one of the scan codes above.
[[nodiscard]] bool isQueuedKey(std::string_view key);

}  // namespace racer
