#include "platform/shared/KeyTranslation.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace racer {
namespace {

using enum SpecialKey;

constexpr KeyModifiers kCtrl{.ctrl = true};
constexpr KeyModifiers kAlt{.alt = true};
constexpr KeyModifiers kCtrlAlt{.ctrl = true, .alt = true};
// What the window reports with Num Lock on (Super) and Caps Lock on (Shift).
constexpr KeyModifiers kNumLock{.super = true};
constexpr KeyModifiers kNumAndCaps{.shift = true, .super = true};
constexpr KeyModifiers kAltNumLock{.alt = true, .super = true};
constexpr KeyModifiers kCtrlNumLock{.ctrl = true, .super = true};

struct Case {
    const char* what;
    KeyEvent event;
    TranslatedKey expected;
};

TranslatedKey queued(std::string key) {
    return {KeyAction::Queue, std::move(key)};
}
TranslatedKey scan(int code) {
    return queued(std::string{'\0', static_cast<char>(code)});
}
const TranslatedKey kNothing{KeyAction::KeyDownOnly, {}};

std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << c.what;
}

class KeyTranslationTest : public ::testing::TestWithParam<Case> {};

TEST_P(KeyTranslationTest, GivesThePcKeyString) {
    const Case& c = GetParam();
    EXPECT_EQ(translateKey(c.event), c.expected) << c.what;
}

// what the player typed | the window's event | what the game gets
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTranslationTest,
    ::testing::Values(
        // The move keys and the space bar, from the main row and the keypad with Num Lock on.
        Case{"2", KeyEvent::typed('2'), queued("2")}, Case{"4", KeyEvent::typed('4'), queued("4")},
        Case{"6 with Caps Lock on", KeyEvent::typed('6', {.shift = true}), queued("6")},
        Case{"8", KeyEvent::typed('8'), queued("8")},
        Case{"space", KeyEvent::typed(' '), queued(" ")},
        Case{"keypad 8, Num Lock on", KeyEvent::typed('8', kNumLock), queued("8")},
        Case{"keypad 2, Num and Caps Lock on", KeyEvent::typed('2', kNumAndCaps), queued("2")},
        Case{"space, Num Lock on", KeyEvent::typed(' ', kNumLock), queued(" ")},
        // Other characters as themselves.
        Case{"letter", KeyEvent::typed('a'), queued("a")},
        Case{"capital", KeyEvent::typed('A', {.shift = true}), queued("A")},
        Case{"5", KeyEvent::typed('5'), queued("5")},
        Case{"Enter", KeyEvent::typed(13), queued("\r")},
        Case{"Escape", KeyEvent::typed(27), queued("\x1b")},
        Case{"Backspace", KeyEvent::typed(8), queued("\b")},
        Case{"Latin-1 character", KeyEvent::typed(0xE9), queued("\xE9")},
        Case{"grey Delete arrives as 127", KeyEvent::typed(127), scan(83)},
        // Ctrl: control characters only; never a move key or a space.
        Case{"Ctrl+C", KeyEvent::typed(3, kCtrl), queued("\x03")},
        Case{"Ctrl+2 arrives as NUL", KeyEvent::typed(0, kCtrl), kNothing},
        Case{"Ctrl+4 arrives as 28", KeyEvent::typed(28, kCtrl), queued("\x1c")},
        Case{"Ctrl+6 arrives as 30", KeyEvent::typed(30, kCtrl), queued("\x1e")},
        Case{"Ctrl+8 arrives as 127", KeyEvent::typed(127, kCtrl), kNothing},
        Case{"Ctrl+1 arrives unchanged", KeyEvent::typed('1', kCtrl), kNothing},
        Case{"Ctrl+keypad 6 arrives unchanged", KeyEvent::typed('6', kCtrlNumLock), kNothing},
        Case{"Ctrl+space arrives as NUL", KeyEvent::typed(0, kCtrl), kNothing},
        Case{"Ctrl+space, if unchanged", KeyEvent::typed(' ', kCtrl), kNothing},
        // Alt: the PC's Alt scan codes; never a move key or a space.
        Case{"Alt+2", KeyEvent::typed('2', kAlt), scan(121)},
        Case{"Alt+4", KeyEvent::typed('4', kAlt), scan(123)},
        Case{"Alt+6, Num Lock on", KeyEvent::typed('6', kAltNumLock), scan(125)},
        Case{"Alt+8", KeyEvent::typed('8', kAlt), scan(127)},
        Case{"Alt+0", KeyEvent::typed('0', kAlt), scan(129)},
        Case{"Alt+=", KeyEvent::typed('=', kAlt), scan(131)},
        Case{"Alt+Q", KeyEvent::typed('q', kAlt), scan(16)},
        Case{"Alt+L with Caps Lock", KeyEvent::typed('L', {.shift = true, .alt = true}), scan(38)},
        Case{"Alt+M", KeyEvent::typed('m', kAlt), scan(50)},
        Case{"Alt+space", KeyEvent::typed(' ', kAlt), kNothing},
        Case{"Ctrl+Alt+4", KeyEvent::typed(28, kCtrlAlt), kNothing},
        Case{"Ctrl+Alt+1", KeyEvent::typed('1', kCtrlAlt), scan(120)},
        // Display and exit actions are not keys.
        Case{"Alt+Enter", KeyEvent::typed(13, kAlt), {KeyAction::CycleDisplayMode, {}}},
        Case{"Alt+keypad Enter, Num Lock on",
             KeyEvent::typed(13, kAltNumLock),
             {KeyAction::CycleDisplayMode, {}}},
        Case{"Alt+F4", KeyEvent::pressed(F4, kAlt), {KeyAction::Quit, {}}},
        Case{"Ctrl+Alt+F4", KeyEvent::pressed(F4, kCtrlAlt), {KeyAction::Quit, {}}},
        // Extended keys: NUL and the scan code, whatever the modifiers.
        Case{"Up", KeyEvent::pressed(Up), scan(72)},
        Case{"Down", KeyEvent::pressed(Down), scan(80)},
        Case{"Left", KeyEvent::pressed(Left), scan(75)},
        Case{"Right", KeyEvent::pressed(Right), scan(77)},
        Case{"Home", KeyEvent::pressed(Home), scan(71)},
        Case{"End", KeyEvent::pressed(End), scan(79)},
        Case{"PgUp", KeyEvent::pressed(PageUp), scan(73)},
        Case{"PgDn", KeyEvent::pressed(PageDown), scan(81)},
        Case{"Ins", KeyEvent::pressed(Insert), scan(82)},
        Case{"keypad Del", KeyEvent::pressed(Delete), scan(83)},
        Case{"keypad 5, Num Lock off", KeyEvent::pressed(Begin), scan(76)},
        Case{"F1", KeyEvent::pressed(F1), scan(59)}, Case{"F4", KeyEvent::pressed(F4), scan(62)},
        Case{"Ctrl+F4", KeyEvent::pressed(F4, kCtrl), scan(62)},
        Case{"F10", KeyEvent::pressed(F10), scan(68)},
        Case{"F11", KeyEvent::pressed(F11), scan(133)},
        Case{"F12", KeyEvent::pressed(F12), scan(134)},
        Case{"Alt+Left", KeyEvent::pressed(Left, kAlt), scan(75)},
        Case{"Ctrl+Right", KeyEvent::pressed(Right, kCtrl), scan(77)},
        // Lone modifiers and Num Lock go down but queue nothing.
        Case{"Shift", KeyEvent::pressed(Shift, {.shift = true}), kNothing},
        Case{"Ctrl", KeyEvent::pressed(Control), kNothing},
        Case{"Alt", KeyEvent::pressed(Alt), kNothing},
        Case{"Super", KeyEvent::pressed(Super), kNothing},
        Case{"Num Lock", KeyEvent::pressed(NumLock, kNumLock), kNothing}));

// Every key that can arrive with Ctrl or Alt: none of them may drive the car or take a model.
TEST(KeyTranslation, NoCharacterWithCtrlOrAltGivesAMoveKeyOrSpace) {
    for (const KeyModifiers m : {kCtrl, kAlt, kCtrlAlt, kAltNumLock, kCtrlNumLock}) {
        for (int c = 0; c < 256; ++c) {
            const TranslatedKey t = translateKey(KeyEvent::typed(static_cast<unsigned char>(c), m));
            for (const char* forbidden : {"2", "4", "6", "8", " "}) {
                EXPECT_NE(t.key, forbidden) << "character " << c;
            }
        }
    }
}

}  // namespace
}  // namespace racer
