// The headless backend on the shared key path: scripted key presses are translated and ruled by
// Pause as a window's are, and the hold costs the game no polls.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/headless/ScriptedPlatform.h"
#include "platform/shared/KeyDown.h"

namespace racer {
namespace {

using enum Key;

struct ScriptedKeysCase {
    const char* what;
    std::vector<KeyDown> presses;
    // What each poll returns, in turn, until the script is used up.
    std::vector<std::string> polls;
    int displayModeChanges = 0;
    bool paused = false;
    // The run ends at the poll after the last of `polls`.
    bool ended = false;
};

std::ostream& operator<<(std::ostream& out, const ScriptedKeysCase& c) {
    return out << c.what;
}

class ScriptedKeys : public ::testing::TestWithParam<ScriptedKeysCase> {};

TEST_P(ScriptedKeys, GoDownTheKeyPath) {
    const ScriptedKeysCase& c = GetParam();
    ScriptedPlatform platform;
    platform.setMillisecondsPerPoll(5);
    for (const KeyDown& key : c.presses) {
        platform.press(key);
    }
    for (const std::string& expected : c.polls) {
        EXPECT_EQ(platform.pollKey(), expected);
    }
    if (c.ended) {
        EXPECT_THROW(platform.pollKey(), ScriptedPlatform::ScriptEnded);
        EXPECT_TRUE(platform.programEnded());
    } else {
        EXPECT_TRUE(platform.scriptUsedUp());
        EXPECT_FALSE(platform.programEnded());
    }
    EXPECT_EQ(platform.displayModeChanges(), c.displayModeChanges);
    EXPECT_EQ(platform.paused(), c.paused);
    // The clock moves with the game's polls only: a poll held by Pause counts once.
    const auto polls = static_cast<std::uint32_t>(c.polls.size() + (c.ended ? 1 : 0));
    EXPECT_EQ(platform.pollCount(), polls);
    EXPECT_EQ(platform.clock().processMilliseconds(),
              5 * static_cast<std::uint32_t>(c.polls.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptedKeys,
    ::testing::Values(
        ScriptedKeysCase{"TranslatedAsAWindowsKeys",
                         {KeyDown::typed('6'), KeyDown::named(Up), KeyDown::typed('4', {}, true),
                          KeyDown::typed('a', {.ctrl = true})},
                         {"6", std::string("\0H", 2), "4", "\x01"}},
        ScriptedKeysCase{"PauseHoldsThePollUntilAKeyOfTheGameWhichGoesNoFurther",
                         {KeyDown::named(Pause), KeyDown::named(Shift), KeyDown::named(CapsLock),
                          KeyDown::typed('8'), KeyDown::typed('2')},
                         {"", "2"}},
        ScriptedKeysCase{"DisplayKeysActWhileHeldAndLeaveItHeld",
                         {KeyDown::named(Pause), KeyDown::named(Enter, {.alt = true}),
                          KeyDown::typed('8'), KeyDown::typed('6')},
                         {"", "6"},
                         1},
        ScriptedKeysCase{"APauseThatNothingEndsHoldsToTheEnd",
                         {KeyDown::typed('6'), KeyDown::named(Pause)},
                         {"6", ""},
                         0,
                         true},
        ScriptedKeysCase{
            "CtrlBreakEndsTheRun",
            {KeyDown::typed('6'), KeyDown::named(Pause, {.ctrl = true}), KeyDown::typed('2')},
            {"6"},
            0,
            false,
            true},
        ScriptedKeysCase{
            "CtrlBreakEndsAHeldRunToo",
            {KeyDown::named(Pause), KeyDown::named(Pause, {.ctrl = true}), KeyDown::typed('2')},
            {},
            0,
            true,
            true}),
    [](const auto& instance) { return std::string(instance.param.what); });

// Game strings stay for scripts that want them, beside pressed keys, in script order.
TEST(ScriptedKeysMixed, GameStringsAndPressesKeepTheirOrder) {
    ScriptedPlatform platform;
    platform.type("x").press(KeyDown::typed('6')).emptyPolls(1).type(std::string("\0P", 2));
    EXPECT_EQ(platform.pollKey(), "x");
    EXPECT_EQ(platform.pollKey(), "6");
    EXPECT_EQ(platform.pollKey(), "");
    EXPECT_EQ(platform.pollKey(), std::string("\0P", 2));
    EXPECT_TRUE(platform.scriptUsedUp());
}

}  // namespace
}  // namespace racer
