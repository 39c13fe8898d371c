// The window layer's decisions that need no window: display modes, picture placement, Pause.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "platform/shared/DisplayMode.h"
#include "platform/shared/PauseGate.h"

namespace racer {
namespace {

TEST(DisplayMode, AltEnterCyclesThroughAllFiveModesAndBack) {
    const std::vector<DisplayMode> order = {
        DisplayMode::Stretched, DisplayMode::StretchedSmoothed, DisplayMode::SquarePixels,
        DisplayMode::SquarePixelsSmoothed, DisplayMode::Windowed};
    // These two lists run parallel to `order`, one entry for each mode, and are read by the same
    // index; a mode added to one must be added to all three.
    const std::vector<bool> fullScreen = {true, true, true, true, false};
    const std::vector<bool> smoothed = {false, true, false, true, false};
    for (std::size_t i = 0; i < order.size(); ++i) {
        // The modulo closes the circle: after Windowed, at index 4, comes index 0, Stretched.
        EXPECT_EQ(nextDisplayMode(order[i]), order[(i + 1) % order.size()]) << i;
        EXPECT_EQ(isFullScreen(order[i]), fullScreen[i]) << i;
        EXPECT_EQ(isSmoothed(order[i]), smoothed[i]) << i;
    }
}

// One window size and the picture rectangle it must give. The fields are filled by position in the
// table below, so their order matters.
struct ViewportCase {
    const char* what;
    DisplayMode mode;
    int width;
    int height;
    Viewport expected;
};

// Found by GoogleTest when it prints a parameter, so a failing case shows its description. The
// descriptions contain spaces and could not serve as test names; the cases are numbered instead.
std::ostream& operator<<(std::ostream& out, const ViewportCase& c) {
    return out << c.what;
}

class PictureViewport : public ::testing::TestWithParam<ViewportCase> {};

TEST_P(PictureViewport, PlacesTheFrame) {
    const ViewportCase& c = GetParam();
    // Square pixels keep the frame's 320 by 200 shape at the largest size that fits, fractions
    // allowed. A 1280 by 600 window allows 4 times across but only 3 down: 960 by 600, with (1280
    // - 960) / 2 = 160 left of it. At 1001 by 400 the picture is 640 wide and the spare 361 splits
    // into 180 on the left and 181 on the right. In a window 1 wide the height rounds down to 0,
    // placed at y = 300.
    EXPECT_EQ(pictureViewport(c.mode, c.width, c.height), c.expected);
}

// what | mode | window | picture x, y, width, height (y from the top)
INSTANTIATE_TEST_SUITE_P(
    Modes, PictureViewport,
    ::testing::Values(
        ViewportCase{
            "stretched fills a wide screen", DisplayMode::Stretched, 1280, 600, {0, 0, 1280, 600}},
        ViewportCase{
            "smoothed stretched too", DisplayMode::StretchedSmoothed, 1024, 768, {0, 0, 1024, 768}},
        ViewportCase{
            "windowed fills its window", DisplayMode::Windowed, 640, 400, {0, 0, 640, 400}},
        ViewportCase{"square pixels on a wide screen: bars left and right",
                     DisplayMode::SquarePixels,
                     1280,
                     600,
                     {160, 0, 960, 600}},
        ViewportCase{"square pixels on a 4:3 screen: bars above and below",
                     DisplayMode::SquarePixelsSmoothed,
                     1024,
                     768,
                     {0, 64, 1024, 640}},
        ViewportCase{"square pixels on a 16:10 screen: no bars",
                     DisplayMode::SquarePixels,
                     1920,
                     1200,
                     {0, 0, 1920, 1200}},
        ViewportCase{"odd remainder: the extra pixel goes right",
                     DisplayMode::SquarePixels,
                     1001,
                     400,
                     {180, 0, 640, 400}},
        ViewportCase{"odd remainder: the extra pixel goes below",
                     DisplayMode::SquarePixels,
                     320,
                     201,
                     {0, 0, 320, 200}},
        ViewportCase{
            "a window too thin for a whole row", DisplayMode::SquarePixels, 1, 600, {0, 300, 1, 0}},
        ViewportCase{"an empty window", DisplayMode::SquarePixels, 0, 0, {0, 0, 0, 0}},
        ViewportCase{
            "a negative size is taken as empty", DisplayMode::Stretched, -5, 10, {0, 0, 0, 10}}));

using Effect = PauseGate::Effect;
using Key = PauseGate::Key;

// One thing the gate is told, and what it must answer.
struct GateStep {
    enum class Event : std::uint8_t {
        // The same key press can reach the gate twice, once from each source and in either order,
        // so the steps name the source as well as the key.
        WatchedPause,  // the second connection sees Pause
        Watched,       // ... sees another key
        WatchedOnly,   // ... sees a key the toolkit never reports (Caps Lock, Scroll Lock, Menu)
        Window,        // a key callback of the toolkit
        // Time passing: ticks age a sighting that still waits for its counterpart from the other
        // source. A tick gives no answer, so only the paused state is checked after it.
        Tick,
    };
    Event event;
    // The defaults describe an ordinary key of the game while not paused: no effect, handed on,
    // still not paused. A step that leaves the game held must therefore spell out the fields up to
    // `pausedAfter`, including a `handOn` that may go unchecked.
    Key key = Key::Game;
    Effect effect = Effect::None;
    bool handOn = true;  // checked for Window only
    bool pausedAfter = false;
};

// The steps of a case share one gate and build on each other, so moving or dropping one changes
// what the later ones must answer.
struct GateCase {
    const char* what;
    std::vector<GateStep> steps;
};

std::ostream& operator<<(std::ostream& out, const GateCase& c) {
    return out << c.what;
}

class PauseGateTable : public ::testing::TestWithParam<GateCase> {};

// Takes one gate through the steps and checks its answer and its paused state after each. For K1,
// Pause, K2, K3 all watched first, K2 gives Resume; the window's three reports then pair with the
// watched keys in order, so the first is handed on, the second, being K2, is held back, and the
// third is handed on. Without the pairing, K2 would both end the pause and reach the game.
TEST_P(PauseGateTable, AnswersEveryStep) {
    PauseGate gate;
    int n = 0;
    for (const GateStep& step : GetParam().steps) {
        // Steps count from 1 in the messages. The checks do not stop the test, so one wrong answer
        // may bring on failures in later steps; the first one reported is the place to look.
        ++n;
        switch (step.event) {
            case GateStep::Event::WatchedPause:
                EXPECT_EQ(gate.watchedPause(), step.effect) << "step " << n;
                break;
            case GateStep::Event::Watched:
            case GateStep::Event::WatchedOnly:
                // The second argument says whether the window will report this key as well. When
                // it is false, the sighting must not wait for a partner, or it would swallow the
                // next real key.
                EXPECT_EQ(gate.watchedKey(step.key, step.event == GateStep::Event::Watched),
                          step.effect)
                    << "step " << n;
                break;
            case GateStep::Event::Window: {
                const PauseGate::Verdict v = gate.windowKey(step.key);
                EXPECT_EQ(v.effect, step.effect) << "step " << n;
                // `handOn` decides whether the key goes further. It is separate from the effect: a
                // key that resumed the game at its earlier sighting has no effect here, yet must
                // still be held back.
                EXPECT_EQ(v.handOn, step.handOn) << "step " << n;
                break;
            }
            case GateStep::Event::Tick:
                gate.tick();
                break;
        }
        // Checked after ticks too, so a pause that ran out with time would be caught.
        EXPECT_EQ(gate.paused(), step.pausedAfter) << "step " << n;
    }
}

using E = GateStep::Event;
// Holds for a game not yet paused. A second Pause while held answers None, so that step is written
// out in its case instead.
constexpr GateStep kPause{E::WatchedPause, Key::Game, Effect::Pause, true, true};
// The table lists its ticks one by one: three let a waiting sighting expire, two leave it able to
// pair. A change of the constant must stop the build here, since those cases would then test the
// wrong side of the limit.
static_assert(PauseGate::kPairingTicks == 3, "the expiry cases below tick three times");
constexpr GateStep kTick{E::Tick, Key::Game, Effect::None, true, false};
// Differs from kTick only in the paused state expected afterwards: ageing the sightings must not
// end a pause.
constexpr GateStep kTickPaused{E::Tick, Key::Game, Effect::None, true, true};

// Each case is a sequence of sightings: event | key | effect | handed on | paused afterwards.
INSTANTIATE_TEST_SUITE_P(
    Sequences, PauseGateTable,
    ::testing::Values(
        GateCase{"the second connection sees the resuming key first: the window's report of it "
                 "is held back, the next key goes on",
                 {kPause,
                  {E::Watched, Key::Game, Effect::Resume},
                  {E::Window, Key::Game, Effect::None, false},
                  {E::Window, Key::Game, Effect::None, true},
                  {E::Watched, Key::Game, Effect::None}}},
        GateCase{"the window sees the resuming key first: its later sighting changes nothing",
                 {kPause,
                  {E::Window, Key::Game, Effect::Resume, false},
                  {E::Watched, Key::Game, Effect::None},
                  {E::Window, Key::Game, Effect::None, true}}},
        GateCase{"K1, Pause, K2, K3 all seen before the window reports K1: K1 and K3 go on, K2 "
                 "ends the pause",
                 {{E::Watched, Key::Game, Effect::None},
                  kPause,
                  {E::Watched, Key::Game, Effect::Resume},
                  {E::Watched, Key::Game, Effect::None},
                  {E::Window, Key::Game, Effect::None, true},
                  {E::Window, Key::Game, Effect::None, false},
                  {E::Window, Key::Game, Effect::None, true}}},
        GateCase{"the window reports K1 before anything is seen; then K1, Pause and K2 are seen",
                 {{E::Window, Key::Game, Effect::None, true},
                  {E::Watched, Key::Game, Effect::None},
                  kPause,
                  {E::Watched, Key::Game, Effect::Resume},
                  {E::Window, Key::Game, Effect::None, false}}},
        GateCase{"modifiers and a second Pause leave the game held",
                 {kPause,
                  {E::Watched, Key::Modifier, Effect::None, true, true},
                  {E::Window, Key::Modifier, Effect::None, false, true},
                  {E::WatchedPause, Key::Game, Effect::None, true, true}}},
        GateCase{"Ctrl typed with the resuming key reaches the window first and does not take "
                 "its place",
                 {kPause,
                  {E::Watched, Key::Modifier, Effect::None, true, true},
                  {E::Watched, Key::Game, Effect::Resume},
                  {E::Window, Key::Modifier, Effect::None, true},
                  {E::Window, Key::Game, Effect::None, false}}},
        GateCase{"a key the window never reports resumes without swallowing the next one",
                 {kPause,
                  {E::WatchedOnly, Key::Game, Effect::Resume},
                  {E::Window, Key::Game, Effect::None, true}}},
        GateCase{"a lock key the window never reports leaves the game held",
                 {kPause, {E::WatchedOnly, Key::Modifier, Effect::None, true, true}}},
        GateCase{"Alt+F4 seen first while paused: the window acts on it at once, the game stays "
                 "held",
                 {kPause,
                  {E::Watched, Key::Modifier, Effect::None, true, true},
                  {E::Watched, Key::Program, Effect::None, true, true},
                  {E::Window, Key::Modifier, Effect::None, false, true},
                  {E::Window, Key::Program, Effect::None, true, true}}},
        GateCase{"Alt+Enter reported first while paused: acted on, still held; the next key of "
                 "the game resumes and goes no further",
                 {kPause,
                  {E::Window, Key::Program, Effect::None, true, true},
                  {E::Watched, Key::Program, Effect::None, true, true},
                  {E::Window, Key::Program, Effect::None, true, true},
                  {E::Watched, Key::Program, Effect::None, true, true},
                  {E::Watched, Key::Game, Effect::Resume},
                  {E::Window, Key::Game, Effect::None, false},
                  {E::Window, Key::Game, Effect::None, true}}},
        GateCase{"program keys go on as usual when not paused",
                 {{E::Window, Key::Program, Effect::None, true},
                  {E::Watched, Key::Program, Effect::None},
                  {E::Watched, Key::Program, Effect::None},
                  {E::Window, Key::Program, Effect::None, true}}},
        GateCase{"an unpaired sighting of the second connection expires",
                 {kPause,
                  {E::Watched, Key::Game, Effect::Resume},
                  kTick,
                  kTick,
                  kTick,
                  {E::Window, Key::Game, Effect::None, true}}},
        GateCase{"an unpaired report of the window expires, so a late echo cannot eat a resume",
                 {kPause,
                  {E::Window, Key::Game, Effect::Resume, false},
                  kTick,
                  kTick,
                  kTick,
                  kPause,
                  {E::Watched, Key::Game, Effect::Resume}}},
        GateCase{"a sighting younger than the pairing time still pairs",
                 {kPause,
                  {E::Watched, Key::Game, Effect::Resume},
                  kTick,
                  kTick,
                  {E::Window, Key::Game, Effect::None, false}}},
        GateCase{"ticks alone change nothing while paused", {kPause, kTickPaused, kTickPaused}}));

// pairing() tells whether a sighting still waits for its counterpart. It is followed here through
// the ways a wait is avoided or ends: the other source reports the key, the key is one the window
// never reports, or the time runs out.
TEST(PauseGate, PairingIsPendingOnlyWhileASightingWaits) {
    PauseGate gate;
    EXPECT_FALSE(gate.pairing());
    gate.watchedKey(Key::Game, true);
    EXPECT_TRUE(gate.pairing());
    gate.windowKey(Key::Game);
    EXPECT_FALSE(gate.pairing());
    gate.watchedKey(Key::Game, false);
    EXPECT_FALSE(gate.pairing()) << "a key the window never reports waits for no pair";
    // The window's report comes first this time, with no earlier sighting left to pair with, so
    // only the ticks can end its wait. The loop counts to the constant itself and so holds for
    // other values of it, unlike the table above.
    gate.windowKey(Key::Game);
    for (int i = 0; i < PauseGate::kPairingTicks; ++i) {
        gate.tick();
    }
    EXPECT_FALSE(gate.pairing());
}

}  // namespace
}  // namespace racer
