#pragma once

#include <cstdint>
#include <string>

namespace racer {

// Keys that the window reports by name rather than as a character. The window layer maps its
// toolkit's codes onto these; nothing here depends on the toolkit.
enum class SpecialKey : std::uint8_t {
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    PageUp,
    PageDown,
    Insert,
    Delete,  // the keypad's Delete; the grey Delete key arrives as character 127
    Begin,   // keypad 5 with Num Lock off
    NumLock,
    Shift,
    Control,
    Alt,
    Super,
};

// Modifier state as the window reports it. Shift and Super are carried only so that callers can
// pass everything they are told: the window toolkit reports Caps Lock as Shift and Num Lock as
// Super, so the translation never looks at either.
struct KeyModifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool super = false;
};

// One key going down in the window: a character (after the window system applied Shift, Caps
// Lock, Num Lock and Ctrl to it) or a special key.
struct KeyEvent {
    bool isSpecial = false;
    unsigned char character = 0;
    SpecialKey special = SpecialKey::F1;
    KeyModifiers modifiers;

    static KeyEvent typed(unsigned char c, KeyModifiers m = {}) { return {false, c, {}, m}; }
    static KeyEvent pressed(SpecialKey k, KeyModifiers m = {}) { return {true, 0, k, m}; }
};

// What the window does with a key.
enum class KeyAction : std::uint8_t {
    Queue,             // push `key` into the keyboard queue
    KeyDownOnly,       // queue nothing, but the key went down (ends a wait early)
    CycleDisplayMode,  // Alt+Enter
    Quit,              // Alt+F4
};

struct TranslatedKey {
    KeyAction action = KeyAction::KeyDownOnly;
    std::string key;  // the queued string, for KeyAction::Queue only

    friend bool operator==(const TranslatedKey&, const TranslatedKey&) = default;
};

// The one translation from a window key event to what the game's keyboard queue receives, in
// the way the PC keyboard buffer delivered keys:
//
// - Without Ctrl or Alt, a character queues itself (keypad digits with Num Lock on arrive as
//   digits and queue as digits), except character 127, the grey Delete key, which queues like
//   the keypad's Delete. A NUL character queues nothing.
// - With Ctrl (and no Alt), only control characters 1..31 queue (Ctrl+A gives 1, Ctrl+[ 27, and
//   Ctrl+3..7 arrive from the window system as 27..31). Everything else typed with Ctrl queues
//   nothing: Ctrl+2 and Ctrl+Space arrive as NUL, Ctrl+8 as 127, Ctrl+1, 9 and 0 unchanged.
// - With Alt, a letter, a main-row digit, '-' or '=' queues NUL followed by the PC's Alt scan
//   code (Alt+Q 16 .. Alt+M 50, Alt+1 120 .. Alt+0 129, Alt+- 130, Alt+= 131); any other
//   character queues nothing. Alt+Enter is the display-mode action instead of a key.
// - Special keys queue NUL followed by the PC scan code, with or without Ctrl and Alt: Up 72,
//   Down 80, Left 75, Right 77, Home 71, End 79, PgUp 73, PgDn 81, Ins 82, Del 83, keypad 5 76,
//   F1..F10 59..68, F11 133, F12 134. Alt+F4 is the quit action instead of a key.
// - Shift, Ctrl, Alt, Super and Num Lock pressed alone queue nothing.
//
// So digits and the space bar give "2" "4" "6" "8" " " only when typed without Ctrl and Alt.
// Shift and Super in `modifiers` are ignored.
TranslatedKey translateKey(const KeyEvent& event);

}  // namespace racer
