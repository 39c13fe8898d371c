// The desktop's pad reader on SDL's virtual game controllers, in this process: which pads it
// opens, what their buttons and stick give, and when it wants to be woken. No display is needed.

#include "platform/desktop/PadWatch.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/shared/HeldKeys.h"

namespace racer {
namespace {

using namespace std::chrono_literals;
using Clock = PadWatch::Clock;

// Stands in for the effects behind the router: display changes are counted so that a case can
// expect exactly one, and a request to end the program does nothing, so the test process carries
// on.
class CountingEffects final : public KeyEffects {
  public:
    int displayChanges = 0;
    void cycleDisplayMode() override { ++displayChanges; }
    void endProgram() override {}
};

// A virtual game controller with every button and axis, as the test holds it.
class VirtualPad {
  public:
    // A constructor cannot use GoogleTest's fatal assertions, so a failed attach or open leaves
    // the handle null. Tests that need the pad check plugged() first and print SDL's error.
    VirtualPad() {
        SDL_VirtualJoystickDesc pad{};
        pad.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        pad.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        pad.naxes = SDL_CONTROLLER_AXIS_MAX;
        pad.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        const int device = SDL_JoystickAttachVirtualEx(&pad);
        joystick_ = device >= 0 ? SDL_JoystickOpen(device) : nullptr;
    }
    ~VirtualPad() { unplug(); }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    [[nodiscard]] bool plugged() const { return joystick_ != nullptr; }
    void button(SDL_GameControllerButton b, bool down) {
        // SDL holds the new value until its next joystick update, so a press is seen only after
        // the watch has read again. The same goes for axis().
        SDL_JoystickSetVirtualButton(joystick_, b, down ? 1 : 0);
    }
    void axis(SDL_GameControllerAxis a, Sint16 value) {
        SDL_JoystickSetVirtualAxis(joystick_, a, value);
    }
    // Safe to call twice: the handle is null after the first call, so the destructor does nothing
    // for a pad the test has already pulled out.
    void unplug() {
        if (joystick_ == nullptr) {
            return;
        }
        // Detaching takes a device index, which shifts as pads come and go, while the open handle
        // knows only its instance id. The loop finds the index that belongs to this pad now.
        const SDL_JoystickID id = SDL_JoystickInstanceID(joystick_);
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == id) {
                SDL_JoystickDetachVirtual(i);
            }
        }
        SDL_JoystickClose(joystick_);
        joystick_ = nullptr;
    }

  private:
    SDL_Joystick* joystick_ = nullptr;
};

// The window's key path with a queue the test reads, and SDL started around the watch, so that
// pads can be plugged in before it starts.
class PadWatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    }
    // Pads and watches are locals of the test body, so they are destroyed before this runs and
    // still find SDL started when they close their devices.
    void TearDown() override { SDL_Quit(); }

    // Empties the queue, with an empty string from pop() marking its end. Each call therefore
    // returns just the keys queued since the one before.
    std::vector<std::string> queued() {
        std::vector<std::string> keys;
        for (std::string key = queue.pop(); !key.empty(); key = queue.pop()) {
            keys.push_back(key);
        }
        return keys;
    }

    // The watch reads the pads at `at`, which must be its next read or later.
    void readAt(PadWatch& watch, Clock::time_point at) {
        // A fatal failure in here leaves only this helper, not the test that called it; the watch
        // is then not updated and the later expectations fail as well.
        ASSERT_TRUE(watch.nextWake());
        ASSERT_GE(at, *watch.nextWake());
        watch.update(at);
    }

    KeyQueue queue;
    RunControl control;
    CountingEffects effects;
    // Declared after the queue, control and effects because members are constructed in declaration
    // order and the router is built from all three.
    KeyRouter router{queue, control, effects};
    // An hour ahead of the real clock, so the first read is late enough for any first wake within
    // that hour. Later times are added to it and handed to update(), so no test has to sleep.
    const Clock::time_point start = Clock::now() + 1h;
};

TEST_F(PadWatchTest, APadPresentAtStartAndOnePluggedInLaterAreReadAtTheirRates) {
    const auto step = PadWatch::kReadInterval;
    VirtualPad first;
    ASSERT_TRUE(first.plugged()) << SDL_GetError();
    PadWatch watch(router);
    readAt(watch, start);
    EXPECT_EQ(watch.nextWake(), start + step) << "a pad is connected";
    first.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    readAt(watch, start + step);
    EXPECT_EQ(queued(), std::vector<std::string>{"6"});

    VirtualPad second;
    second.button(SDL_CONTROLLER_BUTTON_A, true);
    readAt(watch, start + 2 * step);
    EXPECT_EQ(queued(), std::vector<std::string>{" "}) << "held as it was plugged in";
    second.button(SDL_CONTROLLER_BUTTON_A, false);
    second.button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    readAt(watch, start + 3 * step);
    EXPECT_EQ(queued(), std::vector<std::string>{"8"});

    // Both pads' held directions repeat, in the order they fell due.
    readAt(watch, start + 3 * step + HeldKeys::kRepeatDelay);
    // Right has been held since the read at one step and up since the read at three, so right
    // falls due first and \"6\" comes before \"8\".
    EXPECT_EQ(queued(), (std::vector<std::string>{"6", "8"}));

    // Pulled out, a pad lets go of what it held; with no pad left the watch only looks for pads.
    first.unplug();
    second.unplug();
    readAt(watch, start + 4 * step + HeldKeys::kRepeatDelay);
    // Goes straight to update() at a round time, well after the unplugging, so that a direction
    // still held would have had time to repeat and the next wake can be worked out from exactly
    // two seconds.
    watch.update(start + 2s);
    EXPECT_EQ(queued(), std::vector<std::string>{});
    EXPECT_EQ(watch.nextWake(), start + 2s + PadWatch::kLookInterval);
}

// What each control of a pad gives, through SDL's names for them.
struct ControlCase {
    const char* what;
    // Each case sets either a button or an axis and gives the other as INVALID; value matters only
    // for an axis.
    SDL_GameControllerButton button;
    SDL_GameControllerAxis axis;
    Sint16 value;
    std::vector<std::string> keys;
    bool pauses;
    int displayChanges;
};

TEST_F(PadWatchTest, EachControlGivesItsKey) {
    // The stick cases bracket the threshold: 20000 either way gives a key and 15000 does not. Up
    // uses -32768, which has no positive counterpart in 16 bits, so code that negates the value
    // carelessly would show here.
    const std::vector<ControlCase> cases = {
        {"A", SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_AXIS_INVALID, 0, {" "}, false, 0},
        {"D-pad up",
         SDL_CONTROLLER_BUTTON_DPAD_UP,
         SDL_CONTROLLER_AXIS_INVALID,
         0,
         {"8"},
         false,
         0},
        {"D-pad down",
         SDL_CONTROLLER_BUTTON_DPAD_DOWN,
         SDL_CONTROLLER_AXIS_INVALID,
         0,
         {"2"},
         false,
         0},
        {"D-pad left",
         SDL_CONTROLLER_BUTTON_DPAD_LEFT,
         SDL_CONTROLLER_AXIS_INVALID,
         0,
         {"4"},
         false,
         0},
        {"D-pad right",
         SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
         SDL_CONTROLLER_AXIS_INVALID,
         0,
         {"6"},
         false,
         0},
        {"Start", SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_AXIS_INVALID, 0, {}, true, 0},
        {"Back", SDL_CONTROLLER_BUTTON_BACK, SDL_CONTROLLER_AXIS_INVALID, 0, {}, false, 1},
        {"B", SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_AXIS_INVALID, 0, {}, false, 0},
        {"Y", SDL_CONTROLLER_BUTTON_Y, SDL_CONTROLLER_AXIS_INVALID, 0, {}, false, 0},
        {"Guide", SDL_CONTROLLER_BUTTON_GUIDE, SDL_CONTROLLER_AXIS_INVALID, 0, {}, false, 0},
        {"left shoulder",
         SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
         SDL_CONTROLLER_AXIS_INVALID,
         0,
         {},
         false,
         0},
        {"stick up",
         SDL_CONTROLLER_BUTTON_INVALID,
         SDL_CONTROLLER_AXIS_LEFTY,
         -32768,
         {"8"},
         false,
         0},
        {"stick down",
         SDL_CONTROLLER_BUTTON_INVALID,
         SDL_CONTROLLER_AXIS_LEFTY,
         32767,
         {"2"},
         false,
         0},
        {"stick left",
         SDL_CONTROLLER_BUTTON_INVALID,
         SDL_CONTROLLER_AXIS_LEFTX,
         -20000,
         {"4"},
         false,
         0},
        {"stick right",
         SDL_CONTROLLER_BUTTON_INVALID,
         SDL_CONTROLLER_AXIS_LEFTX,
         20000,
         {"6"},
         false,
         0},
        {"stick a little right",
         SDL_CONTROLLER_BUTTON_INVALID,
         SDL_CONTROLLER_AXIS_LEFTX,
         15000,
         {},
         false,
         0},
        {"right stick",
         SDL_CONTROLLER_BUTTON_INVALID,
         SDL_CONTROLLER_AXIS_RIGHTX,
         32767,
         {},
         false,
         0},
        {"right trigger",
         SDL_CONTROLLER_BUTTON_INVALID,
         SDL_CONTROLLER_AXIS_TRIGGERRIGHT,
         32767,
         {},
         false,
         0},
    };
    for (const ControlCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The router, control and effects outlive a single case. Without these two resets the
        // pause from Start and the count from Back would carry over into the cases after them.
        control.resume();
        effects.displayChanges = 0;
        VirtualPad pad;
        ASSERT_TRUE(pad.plugged()) << SDL_GetError();
        PadWatch watch(router);
        // A first read with nothing pressed lets the watch open the pad, so the second read sees
        // the control change from rest.
        readAt(watch, start);
        if (c.button != SDL_CONTROLLER_BUTTON_INVALID) {
            pad.button(c.button, true);
        } else {
            pad.axis(c.axis, c.value);
        }
        readAt(watch, start + PadWatch::kReadInterval);
        EXPECT_EQ(queued(), c.keys);
        EXPECT_EQ(control.paused(), c.pauses);
        EXPECT_EQ(effects.displayChanges, c.displayChanges);
    }
}

}  // namespace
}  // namespace racer
