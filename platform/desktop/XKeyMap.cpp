#include "platform/desktop/XKeyMap.h"

#include <X11/X.h>
// The groups of older keysyms beyond the ones X names by default: signs of mathematics, lines.
#define XK_TECHNICAL
#define XK_SPECIAL
#include <X11/keysym.h>

#include <array>
#include <utility>

namespace racer {

namespace {

struct NamedSym {
    unsigned long keysym;
    Key key;
    bool keypad;
};

// Every keysym that names a key rather than typing a character.
constexpr std::array kNamedSyms{
    NamedSym{XK_F1, Key::F1, false},
    NamedSym{XK_F2, Key::F2, false},
    NamedSym{XK_F3, Key::F3, false},
    NamedSym{XK_F4, Key::F4, false},
    NamedSym{XK_F5, Key::F5, false},
    NamedSym{XK_F6, Key::F6, false},
    NamedSym{XK_F7, Key::F7, false},
    NamedSym{XK_F8, Key::F8, false},
    NamedSym{XK_F9, Key::F9, false},
    NamedSym{XK_F10, Key::F10, false},
    NamedSym{XK_F11, Key::F11, false},
    NamedSym{XK_F12, Key::F12, false},
    NamedSym{XK_Up, Key::Up, false},
    NamedSym{XK_Down, Key::Down, false},
    NamedSym{XK_Left, Key::Left, false},
    NamedSym{XK_Right, Key::Right, false},
    NamedSym{XK_Home, Key::Home, false},
    NamedSym{XK_End, Key::End, false},
    NamedSym{XK_Prior, Key::PageUp, false},
    NamedSym{XK_Next, Key::PageDown, false},
    NamedSym{XK_Insert, Key::Insert, false},
    NamedSym{XK_Delete, Key::Delete, false},
    NamedSym{XK_Begin, Key::Begin, false},
    NamedSym{XK_KP_Up, Key::Up, true},
    NamedSym{XK_KP_Down, Key::Down, true},
    NamedSym{XK_KP_Left, Key::Left, true},
    NamedSym{XK_KP_Right, Key::Right, true},
    NamedSym{XK_KP_Home, Key::Home, true},
    NamedSym{XK_KP_End, Key::End, true},
    NamedSym{XK_KP_Prior, Key::PageUp, true},
    NamedSym{XK_KP_Next, Key::PageDown, true},
    NamedSym{XK_KP_Insert, Key::Insert, true},
    NamedSym{XK_KP_Delete, Key::Delete, true},
    NamedSym{XK_KP_Begin, Key::Begin, true},
    NamedSym{XK_Return, Key::Enter, false},
    NamedSym{XK_KP_Enter, Key::Enter, true},
    NamedSym{XK_Tab, Key::Tab, false},
    NamedSym{XK_ISO_Left_Tab, Key::Tab, false},  // Shift+Tab
    NamedSym{XK_KP_Tab, Key::Tab, true},
    NamedSym{XK_BackSpace, Key::Backspace, false},
    NamedSym{XK_Escape, Key::Escape, false},
    NamedSym{XK_Pause, Key::Pause, false},
    NamedSym{XK_Print, Key::PrintScreen, false},
    NamedSym{XK_Sys_Req, Key::PrintScreen, false},  // Alt+Print Screen
    NamedSym{XK_Menu, Key::ContextMenu, false},
    NamedSym{XK_Shift_L, Key::Shift, false},
    NamedSym{XK_Shift_R, Key::Shift, false},
    NamedSym{XK_Control_L, Key::Control, false},
    NamedSym{XK_Control_R, Key::Control, false},
    NamedSym{XK_Alt_L, Key::Alt, false},
    NamedSym{XK_Alt_R, Key::Alt, false},
    // The standard keymaps put Meta on the Alt keys (Shift+Alt gives it).
    NamedSym{XK_Meta_L, Key::Alt, false},
    NamedSym{XK_Meta_R, Key::Alt, false},
    NamedSym{XK_ISO_Level3_Shift, Key::AltGraph, false},
    NamedSym{XK_ISO_Level5_Shift, Key::AltGraph, false},
    NamedSym{XK_Mode_switch, Key::AltGraph, false},
    NamedSym{XK_Super_L, Key::Meta, false},
    NamedSym{XK_Super_R, Key::Meta, false},
    NamedSym{XK_Hyper_L, Key::Meta, false},
    NamedSym{XK_Hyper_R, Key::Meta, false},
    NamedSym{XK_Caps_Lock, Key::CapsLock, false},
    NamedSym{XK_Shift_Lock, Key::CapsLock, false},
    NamedSym{XK_Num_Lock, Key::NumLock, false},
    NamedSym{XK_Scroll_Lock, Key::ScrollLock, false},
};

// The keypad's keys that type with Num Lock on.
constexpr std::array<std::pair<unsigned long, char32_t>, 17> kKeypadCharacters{{
    {XK_KP_0, '0'},
    {XK_KP_1, '1'},
    {XK_KP_2, '2'},
    {XK_KP_3, '3'},
    {XK_KP_4, '4'},
    {XK_KP_5, '5'},
    {XK_KP_6, '6'},
    {XK_KP_7, '7'},
    {XK_KP_8, '8'},
    {XK_KP_9, '9'},
    {XK_KP_Decimal, '.'},
    {XK_KP_Separator, ','},
    {XK_KP_Add, '+'},
    {XK_KP_Subtract, '-'},
    {XK_KP_Multiply, '*'},
    {XK_KP_Divide, '/'},
    {XK_KP_Equal, '='},
}};

// Keysyms 0x1000100 and up carry a Unicode character in their low bits.
constexpr unsigned long kUnicodeKeysyms = 0x0100'0000;

// The older keysyms beyond Latin-1 whose characters the PC's character set holds (Greek
// letters, signs of mathematics, lines); the characters of every other older keysym would reach
// the game as nothing anyway. The euro sign, which many keyboards carry, is named too.
constexpr std::array<std::pair<unsigned long, char32_t>, 34> kOlderKeysyms{{
    {XK_Greek_GAMMA, 0x0393},    {XK_Greek_THETA, 0x0398},
    {XK_Greek_SIGMA, 0x03A3},    {XK_Greek_PHI, 0x03A6},
    {XK_Greek_OMEGA, 0x03A9},    {XK_Greek_alpha, 0x03B1},
    {XK_Greek_delta, 0x03B4},    {XK_Greek_epsilon, 0x03B5},
    {XK_Greek_pi, 0x03C0},       {XK_Greek_sigma, 0x03C3},
    {XK_Greek_tau, 0x03C4},      {XK_Greek_phi, 0x03C6},
    {XK_topintegral, 0x2320},    {XK_botintegral, 0x2321},
    {XK_lessthanequal, 0x2264},  {XK_greaterthanequal, 0x2265},
    {XK_infinity, 0x221E},       {XK_identical, 0x2261},
    {XK_radical, 0x221A},        {XK_intersection, 0x2229},
    {XK_function, 0x0192},       {XK_checkerboard, 0x2592},
    {XK_lowrightcorner, 0x2518}, {XK_uprightcorner, 0x2510},
    {XK_upleftcorner, 0x250C},   {XK_lowleftcorner, 0x2514},
    {XK_crossinglines, 0x253C},  {XK_horizlinescan5, 0x2500},
    {XK_leftt, 0x251C},          {XK_rightt, 0x2524},
    {XK_bott, 0x2534},           {XK_topt, 0x252C},
    {XK_vertbar, 0x2502},        {XK_EuroSign, 0x20AC},
}};

// The character a keysym types, or 0 for none.
char32_t characterOf(unsigned long keysym) {
    // Latin-1 keysyms are their characters.
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) {
        return static_cast<char32_t>(keysym);
    }
    if (keysym == XK_KP_Space) {
        return ' ';
    }
    if (keysym > kUnicodeKeysyms + 0x9F && keysym <= kUnicodeKeysyms + 0x10'FFFF) {
        return static_cast<char32_t>(keysym - kUnicodeKeysyms);
    }
    for (const auto& [older, character] : kOlderKeysyms) {
        if (older == keysym) {
            return character;
        }
    }
    return 0;
}

}  // namespace

KeyDown keyDownFromX(unsigned long keysym, unsigned int state) {
    KeyDown press;
    press.modifiers = {.shift = (state & ShiftMask) != 0,
                       .ctrl = (state & ControlMask) != 0,
                       .alt = (state & Mod1Mask) != 0,
                       .meta = (state & Mod4Mask) != 0};
    press.locks = {.capsLock = (state & LockMask) != 0, .numLock = (state & Mod2Mask) != 0};
    if (keysym == XK_Break) {
        // Break is Ctrl+Pause in the standard keymaps.
        press.key = Key::Pause;
        press.modifiers.ctrl = true;
        return press;
    }
    for (const NamedSym& named : kNamedSyms) {
        if (named.keysym == keysym) {
            press.key = named.key;
            press.keypad = named.keypad;
            return press;
        }
    }
    for (const auto& [sym, character] : kKeypadCharacters) {
        if (sym == keysym) {
            press.key = Key::Character;
            press.character = character;
            press.keypad = true;
            return press;
        }
    }
    if (const char32_t character = characterOf(keysym); character != 0) {
        press.key = Key::Character;
        press.character = character;
        press.keypad = keysym == XK_KP_Space;
        return press;
    }
    // Dead keys, Compose and the keys that only a few keyboards have.
    press.key = Key::Unidentified;
    return press;
}

}  // namespace racer
