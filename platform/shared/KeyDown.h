#pragma once

#include <cstdint>

namespace racer {

// Every backend's keys in one description, the only thing a backend's native key map makes:
// what went down, which modifiers and locks were on, and whether the key is the numeric
// keypad's. What the game's queue gets from it is decided once, by translateKey, for every
// backend alike.
enum class Key : std::uint8_t {
    Character,  // a key that types `character`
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
    Delete,
    Begin,  // the keypad's 5 with Num Lock off
    Enter,
    Tab,
    Backspace,
    Escape,
    Pause,  // with Ctrl: Break
    PrintScreen,
    ContextMenu,
    Shift,
    Control,
    Alt,
    AltGraph,
    Meta,  // Super, the Windows key, the Mac's Command key
    Fn,    // the laptop's Fn key, where a keyboard reports it
    CapsLock,
    NumLock,
    ScrollLock,
    Unidentified,  // goes down, but the backend cannot name it (a dead key, a media key)
};

struct KeyModifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;  // AltGr is not Alt: a backend leaves it out and types its character
    bool meta = false;
    friend bool operator==(const KeyModifiers&, const KeyModifiers&) = default;
};

// The lock states, as the backend reports them. Caps Lock and Num Lock have already done their
// work on `character` and on which keypad key it is; nothing below depends on them.
struct KeyLocks {
    bool capsLock = false;
    bool numLock = false;
    friend bool operator==(const KeyLocks&, const KeyLocks&) = default;
};

struct KeyDown {
    Key key = Key::Unidentified;
    // For Key::Character: the Unicode character the key types with Shift and the locks, but
    // without Ctrl and Alt ('a' for Ctrl+A, 'A' for Shift+A, '4' for the keypad's 4 with Num Lock
    // on).
    char32_t character = 0;
    bool keypad = false;
    KeyModifiers modifiers;
    KeyLocks locks;

    static constexpr KeyDown typed(char32_t c, KeyModifiers m = {}, bool keypad = false) {
        return {Key::Character, c, keypad, m, {}};
    }
    static constexpr KeyDown named(Key k, KeyModifiers m = {}, bool keypad = false) {
        return {k, 0, keypad, m, {}};
    }
    friend bool operator==(const KeyDown&, const KeyDown&) = default;
};

}  // namespace racer
