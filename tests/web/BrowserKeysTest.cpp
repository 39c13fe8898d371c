// The page's keys become the desktop's key strings: the browser's KeyboardEvent, read as the
// window system would report the key, then the one shared translation.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/shared/KeyTranslation.h"
#include "platform/web/BrowserKeys.h"

namespace racer {
namespace {

struct KeyCase {
    const char* name;
    BrowserKey key;
    PageKey::Kind kind;
    TranslatedKey translated;  // for Game keys
    bool browsersOwn;
};

std::ostream& operator<<(std::ostream& out, const KeyCase& c) {
    return out << c.name;
}

TranslatedKey queued(std::string key) {
    return {KeyAction::Queue, std::move(key)};
}

TranslatedKey extended(int scanCode) {
    return queued(std::string{'\0', static_cast<char>(scanCode)});
}

std::string keyCaseName(const ::testing::TestParamInfo<KeyCase>& param) {
    return param.param.name;
}

const TranslatedKey kNothing{KeyAction::KeyDownOnly, {}};
using Kind = PageKey::Kind;

class BrowserKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(BrowserKeys, GiveTheDesktopsKeyStrings) {
    const KeyCase& c = GetParam();
    const PageKey page = readBrowserKey(c.key);
    EXPECT_EQ(page.kind, c.kind);
    EXPECT_EQ(page.browsersOwn, c.browsersOwn);
    if (c.kind == Kind::Game) {
        ASSERT_TRUE(page.event.has_value());
        EXPECT_EQ(translateKey(*page.event), c.translated);
    } else if (c.kind == Kind::Modifier) {
        // Locks have no name in the translation; named modifiers translate to nothing.
        if (page.event) {
            EXPECT_EQ(translateKey(*page.event), kNothing);
        }
    } else {
        EXPECT_FALSE(page.event.has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BrowserKeys,
    ::testing::Values(
        // The game's keys, from the main row and from the keypad with Num Lock on.
        KeyCase{"Digit8", {"8", "Digit8"}, Kind::Game, queued("8"), false},
        KeyCase{"Numpad6", {"6", "Numpad6"}, Kind::Game, queued("6"), false},
        KeyCase{"Space", {" ", "Space"}, Kind::Game, queued(" "), false},
        KeyCase{"ShiftedLetter", {"A", "KeyA", false, false, true}, Kind::Game, queued("A"), false},
        // The keypad without Num Lock, arrows and editing keys: NUL and the PC scan code.
        KeyCase{"Numpad8Unlocked", {"ArrowUp", "Numpad8"}, Kind::Game, extended(72), false},
        KeyCase{"Numpad5Unlocked", {"Clear", "Numpad5"}, Kind::Game, extended(76), false},
        KeyCase{"ArrowRight", {"ArrowRight", "ArrowRight"}, Kind::Game, extended(77), false},
        KeyCase{"PageDown", {"PageDown", "PageDown"}, Kind::Game, extended(81), false},
        KeyCase{"GreyDelete", {"Delete", "Delete"}, Kind::Game, extended(83), false},
        KeyCase{"Enter", {"Enter", "Enter"}, Kind::Game, queued("\r"), false},
        KeyCase{"Escape", {"Escape", "Escape"}, Kind::Game, queued("\x1b"), false},
        // Function keys queue their codes but stay the browser's (F5 reloads, F11 full screen).
        KeyCase{"F5", {"F5", "F5"}, Kind::Game, extended(63), true},
        KeyCase{"F11", {"F11", "F11"}, Kind::Game, extended(133), true},
        // Ctrl as the X keyboard gives it; the browser keeps its shortcuts.
        KeyCase{"CtrlW", {"w", "KeyW", true}, Kind::Game, queued("\x17"), true},
        KeyCase{"CtrlLeftBracket", {"[", "BracketLeft", true}, Kind::Game, queued("\x1b"), true},
        KeyCase{"Ctrl3", {"3", "Digit3", true}, Kind::Game, queued("\x1b"), true},
        KeyCase{"Ctrl7", {"7", "Digit7", true}, Kind::Game, queued("\x1f"), true},
        KeyCase{"Ctrl2", {"2", "Digit2", true}, Kind::Game, kNothing, true},
        KeyCase{"Ctrl8", {"8", "Digit8", true}, Kind::Game, kNothing, true},
        KeyCase{"Ctrl1", {"1", "Digit1", true}, Kind::Game, kNothing, true},
        KeyCase{"CtrlSpace", {" ", "Space", true}, Kind::Game, kNothing, true},
        KeyCase{"CtrlArrow", {"ArrowLeft", "ArrowLeft", true}, Kind::Game, extended(75), true},
        // Alt: the PC's Alt codes, and Alt+Enter for the display, which is the game's.
        KeyCase{"AltQ", {"q", "KeyQ", false, true}, Kind::Game, extended(16), true},
        KeyCase{"Alt0", {"0", "Digit0", false, true}, Kind::Game, extended(129), true},
        KeyCase{"AltEnter",
                {"Enter", "Enter", false, true},
                Kind::Game,
                {KeyAction::CycleDisplayMode, {}},
                false},
        KeyCase{"AltF4", {"F4", "F4", false, true}, Kind::Game, {KeyAction::Quit, {}}, true},
        // Lone modifiers and locks go down and queue nothing.
        KeyCase{
            "Shift", {"Shift", "ShiftLeft", false, false, true}, Kind::Modifier, kNothing, true},
        KeyCase{"NumLock", {"NumLock", "NumLock"}, Kind::Modifier, kNothing, true},
        KeyCase{"CapsLock", {"CapsLock", "CapsLock"}, Kind::Modifier, {}, true},
        // Pause, and Ctrl+Break under either of the browser's names.
        KeyCase{"Pause", {"Pause", "Pause"}, Kind::Pause, {}, false},
        KeyCase{"CtrlPause", {"Pause", "Pause", true}, Kind::Break, {}, false},
        KeyCase{"Cancel", {"Cancel", "Pause", true}, Kind::Break, {}, false},
        // Keys the game has no name for.
        KeyCase{"NonAscii", {"\xc3\xa9", "Digit2"}, Kind::Other, {}, false},
        KeyCase{"Unidentified", {"Unidentified", ""}, Kind::Other, {}, false}),
    keyCaseName);

}  // namespace
}  // namespace racer
