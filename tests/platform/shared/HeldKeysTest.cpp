// Controls without a keyboard's own repeat: the touch pad's buttons and the pads' controls.

#include "platform/shared/HeldKeys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/shared/PadMapping.h"

namespace racer {
namespace {

using namespace std::chrono_literals;
using Clock = HeldKeys::Clock;

// Counts the display changes asked for and ignores a request to end the program, so a test can go
// on after either.
class NoEffects final : public KeyEffects {
  public:
    int displayChanges = 0;
    void cycleDisplayMode() override { ++displayChanges; }
    void endProgram() override {}
};

// A key path whose queue the test reads.
class HeldKeysTest : public ::testing::Test {
  protected:
    // Takes every waiting key, oldest first, until pop gives an empty string. Each check therefore
    // sees only the keys queued since the last call.
    std::vector<std::string> queued() {
        std::vector<std::string> keys;
        for (std::string key = queue.pop(); !key.empty(); key = queue.pop()) {
            keys.push_back(key);
        }
        return keys;
    }

    // Members are built in the order declared: the router needs the three above it, and held needs
    // the router.
    KeyQueue queue;
    RunControl control;
    NoEffects effects;
    KeyRouter router{queue, control, effects};
    HeldKeys held{router};
    // Times are handed in as offsets from this fixed moment, so no test sleeps.
    const Clock::time_point start = Clock::time_point{} + 1h;
};

TEST_F(HeldKeysTest, AHeldControlRepeatsAtTheKeyboardsPace) {
    held.press(1, KeyDown::typed('6'), true, start);
    EXPECT_EQ(queued(), std::vector<std::string>{"6"});
    held.tick(start + 499ms);
    EXPECT_EQ(queued(), std::vector<std::string>{}) << "before the repeat delay";
    EXPECT_EQ(held.nextRepeat(), start + HeldKeys::kRepeatDelay);
    held.tick(start + 500ms);
    EXPECT_EQ(queued(), std::vector<std::string>{"6"});
    held.tick(start + 520ms);
    EXPECT_EQ(queued(), std::vector<std::string>{}) << "before the next interval";
    // The interval after the repeat at 500 ms has not run out at 520 ms but has by 534 ms.
    held.tick(start + 534ms);
    EXPECT_EQ(queued(), std::vector<std::string>{"6"});
    held.press(1, KeyDown::typed('6'), true, start + 540ms);
    EXPECT_EQ(queued(), std::vector<std::string>{}) << "pressed again while held";

    held.release(1);
    // Had the control still been held, this tick would have queued a repeat.
    held.tick(start + 2s);
    EXPECT_EQ(queued(), std::vector<std::string>{});
    EXPECT_EQ(held.nextRepeat(), std::nullopt);
    EXPECT_FALSE(held.held(1));
}

TEST_F(HeldKeysTest, SeveralControlsAtOnceEachRepeatingOnItsOwn) {
    held.press(1, KeyDown::typed('8'), true, start);
    held.press(2, KeyDown::typed('6'), true, start + 100ms);
    // Pause goes to the run control and not to the queue, which is why only 8 and 6 are queued.
    held.press(3, KeyDown::named(Key::Pause), false, start + 200ms);
    EXPECT_EQ(queued(), (std::vector<std::string>{"8", "6"}));
    EXPECT_TRUE(control.paused());
    held.release(3);
    held.press(4, KeyDown::typed(' '), true, start + 300ms);
    EXPECT_FALSE(control.paused()) << "the space bar ends the pause and goes no further";
    // Control 1 fell due at 500 ms and control 2 at 600 ms; the space bar, pressed at 300 ms, is
    // not due before 800 ms.
    held.tick(start + 650ms);
    EXPECT_EQ(queued(), (std::vector<std::string>{"8", "6"})) << "in the order they fell due";
    held.tick(start + 2s);
    // Held up for more than a second: one repeat each, not a burst that makes up the time.
    EXPECT_EQ(queued(), (std::vector<std::string>{"8", "6", " "}));
    // The next repeat is counted from the late tick itself, not from the time the last one was
    // due.
    EXPECT_EQ(held.nextRepeat(), start + 2s + HeldKeys::kRepeatInterval);
}

TEST_F(HeldKeysTest, APadsControlsAreTheKeysOfTheGame) {
    PadMapping pads(held);
    PadState state;
    state.set(PadButton::DPadRight, true);
    state.set(PadButton::A, true);
    pads.update(0, state, start);
    EXPECT_EQ(queued(), (std::vector<std::string>{"6", " "}));

    // The stick: pushed past half way, held until let go below two fifths.
    state = {};
    // Negative is up, the key 8.
    state.stickY = -0.45F;
    pads.update(1, state, start);
    EXPECT_EQ(queued(), std::vector<std::string>{}) << "not yet past half way";
    state.stickY = -0.6F;
    pads.update(1, state, start);
    EXPECT_EQ(queued(), std::vector<std::string>{"8"});
    // The same -0.45 that pressed nothing above now keeps up held, being between the let-go point
    // of 0.4 and the press point of 0.5.
    state.stickY = -0.45F;
    pads.update(1, state, start + 10ms);
    state.stickX = 0.7F;
    pads.update(1, state, start + 20ms);
    EXPECT_EQ(queued(), std::vector<std::string>{"6"}) << "still up; now right as well";
    state.stickY = -0.3F;
    pads.update(1, state, start + 30ms);
    // Pad 0's controls fell due at 500 ms and pad 1's right, pressed at 20 ms, at exactly 520 ms.
    // Up would have been due at 500 ms too, had it not been let go at 30 ms.
    held.tick(start + 520ms);
    EXPECT_EQ(queued(), (std::vector<std::string>{"6", " ", "6"}))
        << "pad 0's right and A, pad 1's right; pad 1's up was let go";

    // A pad that goes away lets go of everything it held.
    pads.unplug(1);
    held.tick(start + 1s);
    EXPECT_EQ(queued(), (std::vector<std::string>{"6", " "})) << "pad 0 only";

    // Start is Pause, Back the display key; neither repeats.
    state = {};
    // An update carries the pad's whole state, so this one, without right and A, also lets go of
    // those two.
    state.set(PadButton::Start, true);
    pads.update(0, state, start + 600ms);
    EXPECT_TRUE(control.paused());
    // Start stays set in this state; being held already, it is not pressed a second time.
    state.set(PadButton::Back, true);
    pads.update(0, state, start + 700ms);
    held.tick(start + 3s);
    // Still 1 after Back was held for more than two seconds, so it did not repeat.
    EXPECT_EQ(effects.displayChanges, 1);
    EXPECT_TRUE(control.paused());

    pads.unplug(0);
    held.tick(start + 5s);
    EXPECT_EQ(held.nextRepeat(), std::nullopt);
}

}  // namespace
}  // namespace racer
