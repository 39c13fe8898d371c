// What only one backend's native key map sees: X's Break and Unicode key symbols, the browser's
// other names for keys, and which keys the page keeps from the browser.

#include <gtest/gtest.h>

#include <ostream>

#include "platform/desktop/XKeyMap.h"
#include "platform/shared/KeyTranslation.h"
#include "platform/web/BrowserKeys.h"

// Last: X defines macros (None) that GoogleTest uses as names.
#include <X11/X.h>
#include <X11/keysym.h>

namespace racer {
namespace {

TEST(XKeyMap, ReadsBreakLocksAndCharactersOfEveryKind) {
    // Ctrl+Pause gives Break in the standard keymaps; keymaps without a Break level give Pause
    // with Ctrl.
    EXPECT_EQ(translateKey(keyDownFromX(XK_Break, ControlMask)).kind, KeyKind::Quit);
    EXPECT_EQ(translateKey(keyDownFromX(XK_Pause, ControlMask)).kind, KeyKind::Quit);
    EXPECT_EQ(translateKey(keyDownFromX(XK_Pause, 0)).kind, KeyKind::Pause);

    const KeyDown locked = keyDownFromX(XK_A, LockMask | Mod2Mask);
    EXPECT_EQ(locked.locks, (KeyLocks{.capsLock = true, .numLock = true}));
    EXPECT_EQ(locked.modifiers, KeyModifiers{});
    EXPECT_EQ(locked.character, U'A');

    // A Unicode key symbol, and the keypad's space.
    EXPECT_EQ(keyDownFromX(0x0100'00E9, 0), KeyDown::typed(U'é'));
    EXPECT_EQ(keyDownFromX(0x0100'263A, 0), KeyDown::typed(U'☺'));
    EXPECT_EQ(keyDownFromX(XK_KP_Space, 0), KeyDown::typed(' ', {}, true));
    // Dead keys and Compose type nothing themselves.
    EXPECT_EQ(keyDownFromX(XK_dead_acute, 0).key, Key::Unidentified);
    EXPECT_EQ(keyDownFromX(XK_Multi_key, 0).key, Key::Unidentified);
    EXPECT_EQ(keyDownFromX(NoSymbol, 0).key, Key::Unidentified);
}

TEST(BrowserKeyMap, ReadsTheBrowsersOtherNames) {
    // Ctrl+Pause as some browsers name it, and a Pause key whose name the browser lost.
    EXPECT_EQ(
        translateKey(keyDownFromBrowser({.key = "Cancel", .code = "Pause", .ctrl = true})).kind,
        KeyKind::Quit);
    EXPECT_EQ(translateKey(keyDownFromBrowser({.key = "Unidentified", .code = "Pause"})).kind,
              KeyKind::Pause);
    EXPECT_EQ(keyDownFromBrowser({.key = "OS", .code = "MetaLeft"}).key, Key::Meta);
    EXPECT_EQ(keyDownFromBrowser({.key = "Scroll", .code = "ScrollLock"}).key, Key::ScrollLock);
    // A character beyond the first plane, and texts that are no single character.
    EXPECT_EQ(keyDownFromBrowser({.key = "\xF0\x9F\x98\x80", .code = "KeyQ"}),
              KeyDown::typed(U'\U0001F600'));
    for (const char* text : {"Dead", "Unidentified", "Process", "", "ab", "\xC3", "\x80", "\t"}) {
        EXPECT_EQ(keyDownFromBrowser({.key = text, .code = "KeyQ"}).key, Key::Unidentified) << text;
    }
}

struct KeptCase {
    const char* what;
    BrowserKey key;
    bool kept;
};

std::ostream& operator<<(std::ostream& out, const KeptCase& c) {
    return out << c.what;
}

class KeptFromBrowser : public ::testing::TestWithParam<KeptCase> {};

TEST_P(KeptFromBrowser, LeavesTheBrowserItsShortcuts) {
    const KeyDown down = keyDownFromBrowser(GetParam().key);
    EXPECT_EQ(keptFromBrowser(down, translateKey(down).kind), GetParam().kept);
}

// the key | as the browser reports it | kept from the browser
INSTANTIATE_TEST_SUITE_P(
    Keys, KeptFromBrowser,
    ::testing::Values(
        KeptCase{"6", {.key = "6", .code = "Digit6"}, true},
        KeptCase{"space bar", {.key = " ", .code = "Space"}, true},
        KeptCase{"arrow", {.key = "ArrowDown", .code = "ArrowDown"}, true},
        KeptCase{"Tab", {.key = "Tab", .code = "Tab"}, true},
        KeptCase{"a character the game ignores", {.key = "\xC3\xA9", .code = "Digit2"}, true},
        KeptCase{"Alt+Enter", {.key = "Enter", .code = "Enter", .alt = true}, true},
        KeptCase{"Pause", {.key = "Pause", .code = "Pause"}, true},
        KeptCase{"Ctrl+Break", {.key = "Pause", .code = "Pause", .ctrl = true}, true},
        KeptCase{"F5", {.key = "F5", .code = "F5"}, false},
        KeptCase{"F11", {.key = "F11", .code = "F11"}, false},
        KeptCase{"Ctrl+W", {.key = "w", .code = "KeyW", .ctrl = true}, false},
        KeptCase{"Ctrl+L", {.key = "l", .code = "KeyL", .ctrl = true}, false},
        KeptCase{"Alt+Left", {.key = "ArrowLeft", .code = "ArrowLeft", .alt = true}, false},
        KeptCase{"Alt+F4", {.key = "F4", .code = "F4", .alt = true}, false},
        KeptCase{"Meta+1", {.key = "1", .code = "Digit1", .meta = true}, false},
        KeptCase{"Shift alone", {.key = "Shift", .code = "ShiftLeft", .shift = true}, false},
        KeptCase{"Caps Lock", {.key = "CapsLock", .code = "CapsLock"}, false},
        KeptCase{"AltGr+Q, reported as Ctrl+Alt",
                 {.key = "@", .code = "KeyQ", .ctrl = true, .alt = true, .altGraph = true},
                 true}));

}  // namespace
}  // namespace racer
