#include "platform/shared/KeyTranslation.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/shared/CodePage437.h"

namespace racer {
namespace {

using enum Key;

constexpr KeyModifiers kShift{.shift = true};
constexpr KeyModifiers kCtrl{.ctrl = true};
constexpr KeyModifiers kCtrlShift{.shift = true, .ctrl = true};
constexpr KeyModifiers kAlt{.alt = true};
constexpr KeyModifiers kAltShift{.shift = true, .alt = true};
constexpr KeyModifiers kCtrlAlt{.ctrl = true, .alt = true};
constexpr KeyModifiers kMeta{.meta = true};

struct Case {
    const char* what;
    KeyDown down;
    KeyRoute expected;
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << c.what;
}

KeyRoute queued(std::string key) {
    return {KeyKind::Game, std::move(key)};
}
KeyRoute scan(int code) {
    return queued(std::string{'\0', static_cast<char>(code)});
}
const KeyRoute kNothing = queued("");
const KeyRoute kModifier{KeyKind::Modifier, {}};
const KeyRoute kLock{KeyKind::Lock, {}};
const KeyRoute kSystem{KeyKind::System, {}};
const KeyRoute kDisplay{KeyKind::Display, {}};
const KeyRoute kPause{KeyKind::Pause, {}};
const KeyRoute kQuit{KeyKind::Quit, {}};

KeyDown typed(char32_t c, KeyModifiers m = {}) {
    return KeyDown::typed(c, m);
}
KeyDown keypad(char32_t c, KeyModifiers m = {}) {
    return KeyDown::typed(c, m, true);
}
KeyDown named(Key k, KeyModifiers m = {}) {
    return KeyDown::named(k, m);
}
KeyDown keypadNamed(Key k, KeyModifiers m = {}) {
    return KeyDown::named(k, m, true);
}

class KeyTranslationTest : public ::testing::TestWithParam<Case> {};

TEST_P(KeyTranslationTest, GivesThePcKeyString) {
    const Case& c = GetParam();
    EXPECT_EQ(translateKey(c.down), c.expected) << c.what;
    // A replay's reader takes every key the translation gives.
    const KeyRoute route = translateKey(c.down);
    if (route.kind == KeyKind::Game && !route.key.empty()) {
        EXPECT_TRUE(isQueuedKey(route.key)) << c.what;
    }
}

// What no key gives: a lone NUL (the first half of an extended key), NUL with a scan code no
// key has, and more than two bytes.
TEST(KeyTranslation, KnowsTheKeysNoKeyboardGives) {
    using namespace std::string_view_literals;
    for (const std::string_view key :
         {""sv, "\0"sv, "\0\0"sv, "\0\x01"sv, "\0\x54"sv, "\0\xff"sv, "ab"sv, "\0H\0"sv}) {
        EXPECT_FALSE(isQueuedKey(key)) << testing::PrintToString(std::string(key));
    }
    for (const std::string_view key : {"6"sv, "\x7f"sv, "\xff"sv, "\0H"sv, "\0\x53"sv, "\0\x10"sv,
                                       "\0\x32"sv, "\0\x83"sv, "\0\x86"sv}) {
        EXPECT_TRUE(isQueuedKey(key)) << testing::PrintToString(std::string(key));
    }
}

// what the player typed | the key going down | what the program does with it
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTranslationTest,
    ::testing::Values(
        // The move keys and the space bar, from the main row and the keypad with Num Lock on.
        Case{"2", typed('2'), queued("2")}, Case{"4", typed('4'), queued("4")},
        Case{"6", typed('6'), queued("6")}, Case{"8", typed('8'), queued("8")},
        Case{"space", typed(' '), queued(" ")},
        Case{"keypad 8, Num Lock on", keypad('8'), queued("8")},
        // Other characters as their code-page-437 codes.
        Case{"letter", typed('a'), queued("a")}, Case{"capital", typed('A', kShift), queued("A")},
        Case{"keypad +", keypad('+'), queued("+")}, Case{"e acute", typed(U'é'), queued("\x82")},
        Case{"c cedilla", typed(U'ç'), queued("\x87")},
        Case{"a grave", typed(U'à'), queued("\x85")},
        Case{"pound sign", typed(U'£', kShift), queued("\x9C")},
        Case{"sharp s", typed(U'ß'), queued("\xE1")},
        Case{"Greek small pi", typed(U'π'), queued("\xE3")},
        Case{"euro sign, not in the set", typed(U'€'), kNothing},
        Case{"Cyrillic letter, not in the set", typed(U'ж'), kNothing},
        // Enter, Tab, Backspace, Escape: their control characters, alone or with Ctrl.
        Case{"Enter", named(Enter), queued("\r")},
        Case{"keypad Enter", keypadNamed(Enter), queued("\r")},
        Case{"Tab", named(Tab), queued("\t")}, Case{"Shift+Tab", named(Tab, kShift), queued("\t")},
        Case{"Backspace", named(Backspace), queued("\b")},
        Case{"Escape", named(Escape), queued("\x1b")},
        Case{"Ctrl+Enter", named(Enter, kCtrl), queued("\r")},
        Case{"Alt+Backspace", named(Backspace, kAlt), kNothing},
        // Ctrl: control characters only, as X makes them; never a move key or a space.
        Case{"Ctrl+C", typed('c', kCtrl), queued("\x03")},
        Case{"Ctrl+Shift+C", typed('C', kCtrlShift), queued("\x03")},
        Case{"Ctrl+@ is NUL", typed('@', kCtrlShift), kNothing},
        Case{"Ctrl+[", typed('[', kCtrl), queued("\x1b")},
        Case{"Ctrl+_", typed('_', kCtrlShift), queued("\x1f")},
        Case{"Ctrl+` is NUL", typed('`', kCtrl), kNothing},
        Case{"Ctrl+{", typed('{', kCtrlShift), queued("\x1b")},
        Case{"Ctrl+|", typed('|', kCtrlShift), queued("\x1c")},
        Case{"Ctrl+}", typed('}', kCtrlShift), queued("\x1d")},
        Case{"Ctrl+~", typed('~', kCtrlShift), queued("\x1e")},
        Case{"Ctrl+2 is NUL", typed('2', kCtrl), kNothing},
        Case{"Ctrl+3", typed('3', kCtrl), queued("\x1b")},
        Case{"Ctrl+4", typed('4', kCtrl), queued("\x1c")},
        Case{"Ctrl+6", typed('6', kCtrl), queued("\x1e")},
        Case{"Ctrl+7", typed('7', kCtrl), queued("\x1f")},
        Case{"Ctrl+8 is DEL", typed('8', kCtrl), kNothing},
        Case{"Ctrl+keypad 6, Num Lock on", keypad('6', kCtrl), queued("\x1e")},
        Case{"Ctrl+1", typed('1', kCtrl), kNothing},
        Case{"Ctrl+/", typed('/', kCtrl), queued("\x1f")},
        Case{"Ctrl+?", typed('?', kCtrlShift), kNothing},
        Case{"Ctrl+space is NUL", typed(' ', kCtrl), kNothing},
        Case{"Ctrl+e acute", typed(U'é', kCtrl), kNothing},
        // Alt: the PC's Alt scan codes; never a move key or a space.
        Case{"Alt+2", typed('2', kAlt), scan(121)}, Case{"Alt+4", typed('4', kAlt), scan(123)},
        Case{"Alt+keypad 6, Num Lock on", keypad('6', kAlt), scan(125)},
        Case{"Alt+8", typed('8', kAlt), scan(127)}, Case{"Alt+0", typed('0', kAlt), scan(129)},
        Case{"Alt+-", typed('-', kAlt), scan(130)}, Case{"Alt+=", typed('=', kAlt), scan(131)},
        Case{"Alt+Q", typed('q', kAlt), scan(16)},
        Case{"Alt+Shift+L", typed('L', kAltShift), scan(38)},
        Case{"Alt+M", typed('m', kAlt), scan(50)}, Case{"Alt+space", typed(' ', kAlt), kNothing},
        Case{"Alt+!", typed('!', kAltShift), kNothing},
        // Ctrl and Alt together: nothing, letters and digits alike.
        Case{"Ctrl+Alt+A", typed('a', kCtrlAlt), kNothing},
        Case{"Ctrl+Alt+1", typed('1', kCtrlAlt), kNothing},
        Case{"Ctrl+Alt+4", typed('4', kCtrlAlt), kNothing},
        Case{"Ctrl+Alt+=", typed('=', kCtrlAlt), kNothing},
        // Meta: the system's keys, never the game's.
        Case{"Meta+6", typed('6', kMeta), kSystem},
        Case{"Meta+Right", named(Right, kMeta), kSystem},
        Case{"Meta+Enter", named(Enter, kMeta), kSystem},
        // Display and program keys.
        Case{"Alt+Enter", named(Enter, kAlt), kDisplay},
        Case{"Alt+keypad Enter", keypadNamed(Enter, kAlt), kDisplay},
        Case{"Ctrl+Alt+Enter", named(Enter, kCtrlAlt), kDisplay},
        Case{"Alt+F4", named(F4, kAlt), kQuit}, Case{"Ctrl+Alt+F4", named(F4, kCtrlAlt), kQuit},
        Case{"Pause", named(Pause), kPause}, Case{"Shift+Pause", named(Pause, kShift), kPause},
        Case{"Ctrl+Break", named(Pause, kCtrl), kQuit},
        Case{"Meta+Ctrl+Break", named(Pause, {.ctrl = true, .meta = true}), kQuit},
        // Extended keys: NUL and the scan code, whatever Ctrl and Alt.
        Case{"Up", named(Up), scan(72)}, Case{"Down", named(Down), scan(80)},
        Case{"Left", named(Left), scan(75)}, Case{"Right", named(Right), scan(77)},
        Case{"keypad Left, Num Lock off", keypadNamed(Left), scan(75)},
        Case{"Home", named(Home), scan(71)}, Case{"End", named(End), scan(79)},
        Case{"PgUp", named(PageUp), scan(73)}, Case{"PgDn", named(PageDown), scan(81)},
        Case{"Ins", named(Insert), scan(82)},
        Case{"keypad 5, Num Lock off", keypadNamed(Begin), scan(76)},
        Case{"F1", named(F1), scan(59)}, Case{"F4", named(F4), scan(62)},
        Case{"Ctrl+F4", named(F4, kCtrl), scan(62)}, Case{"F10", named(F10), scan(68)},
        Case{"F11", named(F11), scan(133)}, Case{"F12", named(F12), scan(134)},
        Case{"Alt+Left", named(Left, kAlt), scan(75)},
        Case{"Ctrl+Right", named(Right, kCtrl), scan(77)},
        // Delete: the keypad's is extended whatever the modifiers, the grey one alone only.
        Case{"grey Del", named(Delete), scan(83)},
        Case{"Shift+grey Del", named(Delete, kShift), scan(83)},
        Case{"Ctrl+grey Del", named(Delete, kCtrl), kNothing},
        Case{"Alt+grey Del", named(Delete, kAlt), kNothing},
        Case{"keypad Del, Num Lock off", keypadNamed(Delete), scan(83)},
        Case{"Ctrl+keypad Del", keypadNamed(Delete, kCtrl), scan(83)},
        Case{"Alt+keypad Del", keypadNamed(Delete, kAlt), scan(83)},
        // Keys of the game that queue nothing.
        Case{"Print Screen", named(PrintScreen), kNothing},
        Case{"Menu", named(ContextMenu), kNothing},
        Case{"a key without a name", named(Unidentified), kNothing},
        // Lone modifiers and locks.
        Case{"Shift", named(Shift, kShift), kModifier}, Case{"Ctrl", named(Control), kModifier},
        Case{"Alt", named(Alt), kModifier}, Case{"AltGr", named(AltGraph), kModifier},
        Case{"Meta", named(Meta, kMeta), kModifier}, Case{"Fn", named(Fn), kModifier},
        Case{"Caps Lock", named(CapsLock), kLock}, Case{"Num Lock", named(NumLock), kLock},
        Case{"Scroll Lock", named(ScrollLock), kLock},
        Case{"Ctrl+Scroll Lock", named(ScrollLock, kCtrl), kLock}));

// Every character with every combination of Ctrl, Alt and Meta: none of them may drive the car
// or take a model.
TEST(KeyTranslation, NoCharacterWithCtrlAltOrMetaGivesAMoveKeyOrSpace) {
    for (const KeyModifiers m : {kCtrl, kCtrlShift, kAlt, kAltShift, kCtrlAlt, kMeta}) {
        for (char32_t c = 0x20; c < 0x250; ++c) {
            for (const bool onKeypad : {false, true}) {
                const KeyRoute route = translateKey(KeyDown::typed(c, m, onKeypad));
                for (const char* forbidden : {"2", "4", "6", "8", " "}) {
                    EXPECT_NE(route.key, forbidden) << "character " << static_cast<int>(c);
                }
            }
        }
    }
}

// A typed character reaches the game as the code whose glyph shows it.
TEST(KeyTranslation, TypedCharactersAreTheirCodePage437Codes) {
    for (unsigned code = 0x20; code <= 0xFF; ++code) {
        if (code == 0x7F) {
            continue;
        }
        const KeyRoute route = translateKey(KeyDown::typed(kCp437ToUnicode[code]));
        ASSERT_EQ(route.key, std::string(1, static_cast<char>(code))) << "code " << code;
    }
}

}  // namespace
}  // namespace racer
