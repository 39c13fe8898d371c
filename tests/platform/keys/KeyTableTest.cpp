// Same key, same string, everywhere: every key of a PC keyboard, with the modifiers a player
// holds, through the desktop's native key map (X key symbols) and the page's (the browser's
// KeyboardEvent), into the one shared translation. Both must end in the same key strings, and
// those strings are the committed listing key-strings.txt beside this file.
//
// After a deliberate change of the translation, rewrite the listing and review its diff:
//   RACER_WRITE_KEY_TABLE=1 build/default/tests/platform/keys/platform_keys_tests

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/XKeyMap.h"
#include "platform/shared/KeyTranslation.h"
#include "platform/web/BrowserKeys.h"
#include "tests/support/KeyText.h"
#include "tests/support/SourceTree.h"

// Last: X defines macros (None) that GoogleTest uses as names.
#include <X11/X.h>
#include <X11/keysym.h>

namespace racer {
namespace {

// Both the rewriting branch and the comparison at the end of the test use this one path, so a
// rewritten listing is what the next ordinary run is held to.
const std::string kListingPath = testing::sourcePath("tests/platform/keys/key-strings.txt");

// A key of the US PC keyboard: what X and the browser report for it, without and with Shift.
struct PcKey {
    // Goes into the listing after the modifier prefix, so renaming a key changes its lines there
    // even when its translation stays the same.
    const char* name;
    const char* code;  // KeyboardEvent.code
    // The two X columns and the two web columns are picked by the same shifted flag in buildTable.
    // Nothing falls back from one level to the other, so a key that Shift does not change repeats
    // its value in both.
    unsigned long xPlain;
    unsigned long xShifted;
    const char* webPlain;  // KeyboardEvent.key
    const char* webShifted;
    // In the main table this also decides whether the key gets its two extra Caps Lock cases.
    bool letter = false;  // Caps Lock shifts it
};

// The main block, the function row and the editing keys.
const std::vector<PcKey> kMainKeys = {
    {"Esc", "Escape", XK_Escape, XK_Escape, "Escape", "Escape"},
    {"F1", "F1", XK_F1, XK_F1, "F1", "F1"},
    {"F2", "F2", XK_F2, XK_F2, "F2", "F2"},
    {"F3", "F3", XK_F3, XK_F3, "F3", "F3"},
    {"F4", "F4", XK_F4, XK_F4, "F4", "F4"},
    {"F5", "F5", XK_F5, XK_F5, "F5", "F5"},
    {"F6", "F6", XK_F6, XK_F6, "F6", "F6"},
    {"F7", "F7", XK_F7, XK_F7, "F7", "F7"},
    {"F8", "F8", XK_F8, XK_F8, "F8", "F8"},
    {"F9", "F9", XK_F9, XK_F9, "F9", "F9"},
    {"F10", "F10", XK_F10, XK_F10, "F10", "F10"},
    {"F11", "F11", XK_F11, XK_F11, "F11", "F11"},
    {"F12", "F12", XK_F12, XK_F12, "F12", "F12"},
    {"Print Screen", "PrintScreen", XK_Print, XK_Print, "PrintScreen", "PrintScreen"},
    {"Scroll Lock", "ScrollLock", XK_Scroll_Lock, XK_Scroll_Lock, "ScrollLock", "ScrollLock"},
    {"Pause", "Pause", XK_Pause, XK_Pause, "Pause", "Pause"},
    {"`", "Backquote", XK_grave, XK_asciitilde, "`", "~"},
    {"1", "Digit1", XK_1, XK_exclam, "1", "!"},
    {"2", "Digit2", XK_2, XK_at, "2", "@"},
    {"3", "Digit3", XK_3, XK_numbersign, "3", "#"},
    {"4", "Digit4", XK_4, XK_dollar, "4", "$"},
    {"5", "Digit5", XK_5, XK_percent, "5", "%"},
    {"6", "Digit6", XK_6, XK_asciicircum, "6", "^"},
    {"7", "Digit7", XK_7, XK_ampersand, "7", "&"},
    {"8", "Digit8", XK_8, XK_asterisk, "8", "*"},
    {"9", "Digit9", XK_9, XK_parenleft, "9", "("},
    {"0", "Digit0", XK_0, XK_parenright, "0", ")"},
    {"-", "Minus", XK_minus, XK_underscore, "-", "_"},
    {"=", "Equal", XK_equal, XK_plus, "=", "+"},
    {"Backspace", "Backspace", XK_BackSpace, XK_BackSpace, "Backspace", "Backspace"},
    {"Tab", "Tab", XK_Tab, XK_ISO_Left_Tab, "Tab", "Tab"},
    {"Q", "KeyQ", XK_q, XK_Q, "q", "Q", true},
    {"W", "KeyW", XK_w, XK_W, "w", "W", true},
    {"E", "KeyE", XK_e, XK_E, "e", "E", true},
    {"R", "KeyR", XK_r, XK_R, "r", "R", true},
    {"T", "KeyT", XK_t, XK_T, "t", "T", true},
    {"Y", "KeyY", XK_y, XK_Y, "y", "Y", true},
    {"U", "KeyU", XK_u, XK_U, "u", "U", true},
    {"I", "KeyI", XK_i, XK_I, "i", "I", true},
    {"O", "KeyO", XK_o, XK_O, "o", "O", true},
    {"P", "KeyP", XK_p, XK_P, "p", "P", true},
    {"[", "BracketLeft", XK_bracketleft, XK_braceleft, "[", "{"},
    {"]", "BracketRight", XK_bracketright, XK_braceright, "]", "}"},
    {"\\", "Backslash", XK_backslash, XK_bar, "\\", "|"},
    {"Caps Lock", "CapsLock", XK_Caps_Lock, XK_Caps_Lock, "CapsLock", "CapsLock"},
    {"A", "KeyA", XK_a, XK_A, "a", "A", true},
    {"S", "KeyS", XK_s, XK_S, "s", "S", true},
    {"D", "KeyD", XK_d, XK_D, "d", "D", true},
    {"F", "KeyF", XK_f, XK_F, "f", "F", true},
    {"G", "KeyG", XK_g, XK_G, "g", "G", true},
    {"H", "KeyH", XK_h, XK_H, "h", "H", true},
    {"J", "KeyJ", XK_j, XK_J, "j", "J", true},
    {"K", "KeyK", XK_k, XK_K, "k", "K", true},
    {"L", "KeyL", XK_l, XK_L, "l", "L", true},
    {";", "Semicolon", XK_semicolon, XK_colon, ";", ":"},
    {"'", "Quote", XK_apostrophe, XK_quotedbl, "'", "\""},
    {"Enter", "Enter", XK_Return, XK_Return, "Enter", "Enter"},
    {"left Shift", "ShiftLeft", XK_Shift_L, XK_Shift_L, "Shift", "Shift"},
    {"Z", "KeyZ", XK_z, XK_Z, "z", "Z", true},
    {"X", "KeyX", XK_x, XK_X, "x", "X", true},
    {"C", "KeyC", XK_c, XK_C, "c", "C", true},
    {"V", "KeyV", XK_v, XK_V, "v", "V", true},
    {"B", "KeyB", XK_b, XK_B, "b", "B", true},
    {"N", "KeyN", XK_n, XK_N, "n", "N", true},
    {"M", "KeyM", XK_m, XK_M, "m", "M", true},
    {",", "Comma", XK_comma, XK_less, ",", "<"},
    {".", "Period", XK_period, XK_greater, ".", ">"},
    {"/", "Slash", XK_slash, XK_question, "/", "?"},
    {"right Shift", "ShiftRight", XK_Shift_R, XK_Shift_R, "Shift", "Shift"},
    {"left Ctrl", "ControlLeft", XK_Control_L, XK_Control_L, "Control", "Control"},
    {"left Meta", "MetaLeft", XK_Super_L, XK_Super_L, "Meta", "Meta"},
    // The standard keymaps give Meta on the Alt keys with Shift; browsers still say Alt.
    {"left Alt", "AltLeft", XK_Alt_L, XK_Meta_L, "Alt", "Alt"},
    {"space bar", "Space", XK_space, XK_space, " ", " "},
    {"right Alt", "AltRight", XK_Alt_R, XK_Meta_R, "Alt", "Alt"},
    {"right Meta", "MetaRight", XK_Super_R, XK_Super_R, "Meta", "Meta"},
    {"Menu", "ContextMenu", XK_Menu, XK_Menu, "ContextMenu", "ContextMenu"},
    {"right Ctrl", "ControlRight", XK_Control_R, XK_Control_R, "Control", "Control"},
    {"Insert", "Insert", XK_Insert, XK_Insert, "Insert", "Insert"},
    {"Home", "Home", XK_Home, XK_Home, "Home", "Home"},
    {"Page Up", "PageUp", XK_Prior, XK_Prior, "PageUp", "PageUp"},
    {"Delete", "Delete", XK_Delete, XK_Delete, "Delete", "Delete"},
    {"End", "End", XK_End, XK_End, "End", "End"},
    {"Page Down", "PageDown", XK_Next, XK_Next, "PageDown", "PageDown"},
    {"Up", "ArrowUp", XK_Up, XK_Up, "ArrowUp", "ArrowUp"},
    {"Left", "ArrowLeft", XK_Left, XK_Left, "ArrowLeft", "ArrowLeft"},
    {"Down", "ArrowDown", XK_Down, XK_Down, "ArrowDown", "ArrowDown"},
    {"Right", "ArrowRight", XK_Right, XK_Right, "ArrowRight", "ArrowRight"},
    {"Num Lock", "NumLock", XK_Num_Lock, XK_Num_Lock, "NumLock", "NumLock"},
};

// The keypad: what its keys are with Num Lock on (and Shift off) and without.
struct KeypadKey {
    // Same role as in PcKey: the last part of the case name in the listing.
    const char* name;
    const char* code;
    // Used when exactly one of Num Lock and Shift is on; xEditing and webEditing are used when
    // both or neither are.
    unsigned long xDigit;
    unsigned long xEditing;
    const char* webDigit;
    const char* webEditing;
};

// The four operators and Enter hold the same value in both columns because Num Lock does not
// change them; the other eleven keys switch. With two Num Lock states and eight modifier sets,
// these 16 keys give 16 * 2 * 8 = 256 cases.
const std::vector<KeypadKey> kKeypadKeys = {
    {"keypad /", "NumpadDivide", XK_KP_Divide, XK_KP_Divide, "/", "/"},
    {"keypad *", "NumpadMultiply", XK_KP_Multiply, XK_KP_Multiply, "*", "*"},
    {"keypad -", "NumpadSubtract", XK_KP_Subtract, XK_KP_Subtract, "-", "-"},
    {"keypad +", "NumpadAdd", XK_KP_Add, XK_KP_Add, "+", "+"},
    {"keypad Enter", "NumpadEnter", XK_KP_Enter, XK_KP_Enter, "Enter", "Enter"},
    {"keypad 7", "Numpad7", XK_KP_7, XK_KP_Home, "7", "Home"},
    {"keypad 8", "Numpad8", XK_KP_8, XK_KP_Up, "8", "ArrowUp"},
    {"keypad 9", "Numpad9", XK_KP_9, XK_KP_Prior, "9", "PageUp"},
    {"keypad 4", "Numpad4", XK_KP_4, XK_KP_Left, "4", "ArrowLeft"},
    {"keypad 5", "Numpad5", XK_KP_5, XK_KP_Begin, "5", "Clear"},
    {"keypad 6", "Numpad6", XK_KP_6, XK_KP_Right, "6", "ArrowRight"},
    {"keypad 1", "Numpad1", XK_KP_1, XK_KP_End, "1", "End"},
    {"keypad 2", "Numpad2", XK_KP_2, XK_KP_Down, "2", "ArrowDown"},
    {"keypad 3", "Numpad3", XK_KP_3, XK_KP_Next, "3", "PageDown"},
    {"keypad 0", "Numpad0", XK_KP_0, XK_KP_Insert, "0", "Insert"},
    {"keypad Del", "NumpadDecimal", XK_KP_Decimal, XK_KP_Delete, ".", "Delete"},
};

// Letters and signs of other keyboards' layouts, on the key that types them there.
const std::vector<PcKey> kLayoutKeys = {
    {"e acute", "Digit2", XK_eacute, XK_Eacute, "\u00e9", "\u00c9", true},
    {"c cedilla", "Digit9", XK_ccedilla, XK_Ccedilla, "\u00e7", "\u00c7", true},
    {"a grave", "Digit0", XK_agrave, XK_Agrave, "\u00e0", "\u00c0", true},
    {"u umlaut", "BracketLeft", XK_udiaeresis, XK_Udiaeresis, "\u00fc", "\u00dc", true},
    {"n tilde", "Semicolon", XK_ntilde, XK_Ntilde, "\u00f1", "\u00d1", true},
    {"o slash", "Semicolon", XK_oslash, XK_Ooblique, "\u00f8", "\u00d8", true},
    {"sharp s", "Minus", XK_ssharp, XK_question, "\u00df", "?"},
    {"pound sign", "Digit3", XK_3, XK_sterling, "3", "\u00a3"},
    {"section sign", "Backquote", XK_section, XK_degree, "\u00a7", "\u00b0"},
    {"Greek alpha", "KeyA", XK_Greek_alpha, XK_Greek_ALPHA, "\u03b1", "\u0391", true},
    {"Greek pi", "KeyP", XK_Greek_pi, XK_Greek_PI, "\u03c0", "\u03a0", true},
    {"Greek sigma", "KeyS", XK_Greek_sigma, XK_Greek_SIGMA, "\u03c3", "\u03a3", true},
    {"euro sign", "KeyE", XK_EuroSign, XK_EuroSign, "\u20ac", "\u20ac"},
};

// A set of modifiers held during the press, with the prefix it adds to the case name. The prefix
// carries its own trailing plus sign, and is empty when nothing is held, so names are built by
// plain joining.
struct Held {
    const char* name;
    KeyModifiers modifiers;
};

// The order matters twice. buildTable takes entries 0 (nothing held) and 1 (Shift) by index for
// the Caps Lock cases, and the listing's lines follow this order. New sets are best added after
// the first two, and the listing then has to be rewritten.
const std::vector<Held> kHeld = {
    {"", {}},
    {"Shift+", {.shift = true}},
    {"Ctrl+", {.ctrl = true}},
    {"Ctrl+Shift+", {.shift = true, .ctrl = true}},
    {"Alt+", {.alt = true}},
    {"Alt+Shift+", {.shift = true, .alt = true}},
    {"Ctrl+Alt+", {.ctrl = true, .alt = true}},
    {"Meta+", {.meta = true}},
};

// Builds the modifier mask that X sends with a key event, using the customary assignment of Mod1
// to Alt, Mod4 to Meta and Mod2 to Num Lock. Ctrl+Shift with Num Lock on gives 1 | 4 | 16 = 21.
unsigned int xState(const KeyModifiers& m, bool capsLock, bool numLock) {
    return (m.shift ? ShiftMask : 0U) | (m.ctrl ? ControlMask : 0U) | (m.alt ? Mod1Mask : 0U) |
           (m.meta ? Mod4Mask : 0U) | (capsLock ? LockMask : 0U) | (numLock ? Mod2Mask : 0U);
}

// One press of the table, as each backend reports it.
struct TableCase {
    // Starts the case's line in the listing and names the case when the two backends disagree.
    std::string name;
    // Already the symbol of the chosen level: Shift+1 stores XK_exclam here, and xState still has
    // ShiftMask set.
    unsigned long keysym;
    unsigned int xState;
    std::string webKey;
    std::string webCode;
    BrowserKey webFlags;  // its key and code views are set from webKey and webCode

    // Joins the flags with views of this case's own strings at the moment of use. Views stored
    // while the table is built could dangle: when the vector grows, its cases move, and a short
    // string keeps its characters inside the object. The result is valid only while this case
    // stays alive and in place.
    [[nodiscard]] BrowserKey browser() const {
        BrowserKey key = webFlags;
        key.key = webKey;
        key.code = webCode;
        return key;
    }
};

// Leaves key and code empty for TableCase::browser() to fill. altGraph is not named here, so it
// keeps its default, and the AltGr cases set it themselves.
BrowserKey browserFlags(const KeyModifiers& m, bool numpad, bool capsLock, bool numLock) {
    return {.key = {},
            .code = {},
            .numpad = numpad,
            .ctrl = m.ctrl,
            .alt = m.alt,
            .shift = m.shift,
            .meta = m.meta,
            .capsLock = capsLock,
            .numLock = numLock};
}

// The order of the loops is the order of the listing. The total is 88 main keys * 8 = 704, 26
// letters * 2 = 52 with Caps Lock, 13 layout keys * 8 = 104, 256 keypad cases and 3 for AltGr:
// 1119. The listing's heading states the total, so adding one key changes the heading as well as
// adding lines.
std::vector<TableCase> buildTable() {
    std::vector<TableCase> table;
    // Adds one case for a key outside the keypad, so the numpad flag and Num Lock are off on both
    // sides.
    const auto addKey = [&](const PcKey& key, const Held& held, bool capsLock) {
        // Caps Lock shifts letters, and Shift shifts them back.
        const bool shifted = held.modifiers.shift != (capsLock && key.letter);
        // Ctrl+Pause is Break; X's standard keymap has it on Pause's Ctrl level.
        unsigned long keysym = shifted ? key.xShifted : key.xPlain;
        // Pause has the same symbol on both levels, so this also catches Ctrl+Shift and Ctrl+Alt.
        // Only the X side changes; the browser case still says Pause with its ctrl flag set, and
        // both must translate alike.
        if (keysym == XK_Pause && held.modifiers.ctrl) {
            keysym = XK_Break;
        }
        // Alt+Print Screen is SysRq.
        if (keysym == XK_Print && held.modifiers.alt) {
            // Applies to Alt, Alt+Shift and Ctrl+Alt, while the browser side keeps PrintScreen.
            keysym = XK_Sys_Req;
        }
        // The first part must be a std::string, since two C strings cannot be joined with a plus.
        // A full name reads "Caps Lock on, Shift+Q".
        table.push_back({std::string(capsLock ? "Caps Lock on, " : "") + held.name + key.name,
                         keysym, xState(held.modifiers, capsLock, false),
                         shifted ? key.webShifted : key.webPlain, key.code,
                         browserFlags(held.modifiers, false, capsLock, false)});
    };
    for (const PcKey& key : kMainKeys) {
        for (const Held& held : kHeld) {
            addKey(key, held, false);
        }
        // For Q the first case gives XK_Q and "Q", the second, with Shift, XK_q and "q". Both
        // still report Caps Lock as on, in the X mask and in the browser flags.
        if (key.letter) {
            addKey(key, kHeld[0], true);
            addKey(key, kHeld[1], true);
        }
    }
    // The code column names the physical key by its US position while the key column holds what
    // the layout types, so e acute comes with code Digit2.
    for (const PcKey& key : kLayoutKeys) {
        for (const Held& held : kHeld) {
            addKey(key, held, false);
        }
    }
    for (const KeypadKey& key : kKeypadKeys) {
        // Num Lock on comes first for each key, which fixes the order of its sixteen lines.
        for (const bool numLock : {true, false}) {
            for (const Held& held : kHeld) {
                // Shift turns Num Lock's digits into editing keys and back.
                const bool digits = numLock != held.modifiers.shift;
                // With Num Lock off and Shift held, keypad 7 gives XK_KP_7 and "7"; with Num Lock
                // on and Shift held it gives XK_KP_Home and "Home". The real Num Lock and Shift
                // states are passed along in both cases.
                table.push_back({std::string(numLock ? "Num Lock on, " : "Num Lock off, ") +
                                     held.name + key.name,
                                 digits ? key.xDigit : key.xEditing,
                                 xState(held.modifiers, false, numLock),
                                 digits ? key.webDigit : key.webEditing, key.code,
                                 browserFlags(held.modifiers, true, false, numLock)});
            }
        }
    }
    // AltGr is neither Ctrl nor Alt: X chooses the character with its own modifier (Mod5), and
    // one kind of browser reports AltGr as Ctrl and Alt beside the AltGraph state.
    BrowserKey altGr = browserFlags({}, false, false, false);
    // Each case below takes its own copy of altGr, so the changes made before the third one leave
    // the first two as they were.
    altGr.altGraph = true;
    // The mask holds neither ControlMask nor Mod1Mask, and the symbol is already the finished
    // character.
    table.push_back({"AltGr+Q on a German keyboard", XK_at, Mod5Mask, "@", "KeyQ", altGr});
    // The press of AltGr itself. Its mask is 0 because X reports the modifiers as they were just
    // before the event.
    table.push_back({"AltGr", XK_ISO_Level3_Shift, 0, "AltGraph", "AltRight", altGr});
    // The third case has the same X input as the first, so the desktop result is the same. The
    // page must reach it too, although ctrl and alt are now set beside altGraph.
    altGr.ctrl = true;
    altGr.alt = true;
    table.push_back({"AltGr+Q on a German keyboard, reported as Ctrl+Alt", XK_at, Mod5Mask, "@",
                     "KeyQ", altGr});
    return table;
}

// Gives the text for both the listing and the failure messages, so changing a word here means
// rewriting the listing. Only the Game kind shows its key string, and an empty one gets its own
// wording.
std::string describe(const KeyRoute& route) {
    switch (route.kind) {
        case KeyKind::Game:
            return route.key.empty() ? "game, nothing queued"
                                     : "game " + testing::quotedKey(route.key);
        case KeyKind::Modifier:
            return "modifier";
        case KeyKind::Lock:
            return "lock";
        case KeyKind::System:
            return "the system's";
        case KeyKind::Display:
            return "display";
        case KeyKind::Pause:
            return "pause";
        case KeyKind::Quit:
            return "quit";
    }
    // Reached only by a value that matches no case. Having no default label lets compilers warn
    // when a new KeyKind is not handled above.
    return "?";
}

// Checks in two steps. Each case must translate alike from both backends, and the desktop's
// results must then match the committed listing. The listing records only the desktop's text, so
// it is the first step that ties the page to it.
TEST(KeyTable, BothBackendsGiveTheListedKeyStrings) {
    const std::vector<TableCase> table = buildTable();
    std::ostringstream listing;
    listing << "# What every key of the table in KeyTableTest.cpp does, on the desktop and on the\n"
               "# page alike: "
            << table.size() << " cases.\n";
    int differing = 0;
    for (const TableCase& c : table) {
        const KeyRoute desktop = translateKey(keyDownFromX(c.keysym, c.xState));
        const KeyRoute page = translateKey(keyDownFromBrowser(c.browser()));
        if (desktop != page) {
            ++differing;
            // Does not stop the test, so one run reports every case on which the backends differ.
            ADD_FAILURE() << c.name << ": the desktop gives " << describe(desktop) << ", the page "
                          << describe(page);
        }
        listing << c.name << ": " << describe(desktop) << '\n';
    }
    // Also lets the test go on, so the listing is still written or compared after a disagreement.
    EXPECT_EQ(differing, 0) << "of " << table.size() << " cases";

    // Only the presence of the variable counts; an empty value also triggers the rewrite.
    if (const char* write = std::getenv("RACER_WRITE_KEY_TABLE"); write != nullptr) {
        // The temporary stream is closed at the end of this statement, so the file is written out
        // before the message below.
        std::ofstream{std::string(kListingPath)} << listing.str();
        // Leaves the test here, as comparing the listing with a file just made from it would prove
        // nothing.
        GTEST_SKIP() << "wrote " << kListingPath;
    }
    std::ifstream file{std::string(kListingPath)};
    // Stops at once, so that an unreadable file is reported as such and not as a table with too
    // many keys.
    ASSERT_TRUE(file) << "cannot read " << kListingPath;
    std::stringstream committed;
    committed << file.rdbuf();
    // Line by line, so that a failure names the first key that changed.
    std::istringstream want(committed.str());
    std::istringstream got(listing.str());
    std::string wantLine;
    std::string gotLine;
    // The committed file leads the loop. If it is empty, the loop does not run and the check after
    // it fails instead.
    for (int line = 1; std::getline(want, wantLine); ++line) {
        ASSERT_TRUE(std::getline(got, gotLine)) << "the table ends before line " << line;
        // Stops at the first difference: one added or removed key shifts every later line, and
        // reporting them all would hide the cause.
        ASSERT_EQ(gotLine, wantLine) << "line " << line << " of " << kListingPath;
    }
    // The loop ends with the committed file, so lines left over in the new listing are noticed
    // only here.
    EXPECT_FALSE(std::getline(got, gotLine)) << "the table has more keys than the listing";
}

}  // namespace
}  // namespace racer
