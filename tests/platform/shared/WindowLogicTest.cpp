// The window layer's decisions that need no window: display modes, picture placement, Pause.

#include <gtest/gtest.h>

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
    const std::vector<bool> fullScreen = {true, true, true, true, false};
    const std::vector<bool> smoothed = {false, true, false, true, false};
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(nextDisplayMode(order[i]), order[(i + 1) % order.size()]) << i;
        EXPECT_EQ(isFullScreen(order[i]), fullScreen[i]) << i;
        EXPECT_EQ(isSmoothed(order[i]), smoothed[i]) << i;
    }
}

struct ViewportCase {
    const char* what;
    DisplayMode mode;
    int width;
    int height;
    Viewport expected;
};

std::ostream& operator<<(std::ostream& out, const ViewportCase& c) {
    return out << c.what;
}

class PictureViewport : public ::testing::TestWithParam<ViewportCase> {};

TEST_P(PictureViewport, PlacesTheFrame) {
    const ViewportCase& c = GetParam();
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

TEST(PauseGate, TheKeyAfterPauseResumesOnceAndIsNotHandedOnWhicheverSideSeesItFirst) {
    // The second connection sees the key first: the window's delivery of it is held back.
    PauseGate watchFirst;
    EXPECT_EQ(watchFirst.watchedPause(), Effect::Pause);
    EXPECT_EQ(watchFirst.watchedKey(false, true), Effect::Resume);
    EXPECT_FALSE(watchFirst.paused());
    EXPECT_FALSE(watchFirst.windowKey(false).handOn);
    // The key after it goes on as usual.
    EXPECT_TRUE(watchFirst.windowKey(false).handOn);
    EXPECT_EQ(watchFirst.watchedKey(false, true), Effect::None);

    // The window sees the key first: it resumes there, and its later sighting changes nothing.
    PauseGate windowFirst;
    EXPECT_EQ(windowFirst.watchedPause(), Effect::Pause);
    const PauseGate::Verdict v = windowFirst.windowKey(false);
    EXPECT_EQ(v.effect, Effect::Resume);
    EXPECT_FALSE(v.handOn);
    EXPECT_EQ(windowFirst.watchedKey(false, true), Effect::None);
    EXPECT_FALSE(windowFirst.paused());
    EXPECT_TRUE(windowFirst.windowKey(false).handOn);
}

TEST(PauseGate, KeysTypedJustBeforeAndAfterPauseKeepTheirOrder) {
    // K1, Pause, K2, K3 all seen by the second connection before the window reports K1.
    PauseGate watchFirst;
    EXPECT_EQ(watchFirst.watchedKey(false, true), Effect::None);  // K1: not paused yet
    EXPECT_EQ(watchFirst.watchedPause(), Effect::Pause);
    EXPECT_EQ(watchFirst.watchedKey(false, true), Effect::Resume);  // K2 ends the pause
    EXPECT_EQ(watchFirst.watchedKey(false, true), Effect::None);    // K3
    EXPECT_TRUE(watchFirst.windowKey(false).handOn) << "K1 is queued";
    EXPECT_FALSE(watchFirst.windowKey(false).handOn) << "K2 ended the pause";
    EXPECT_TRUE(watchFirst.windowKey(false).handOn) << "K3 is queued";

    // The window reports K1 before the connection sees anything; then K1, Pause and K2 are
    // seen, and the window reports K2.
    PauseGate windowFirst;
    EXPECT_TRUE(windowFirst.windowKey(false).handOn) << "K1 is queued";
    EXPECT_EQ(windowFirst.watchedKey(false, true), Effect::None) << "K1 seen again";
    EXPECT_EQ(windowFirst.watchedPause(), Effect::Pause);
    EXPECT_EQ(windowFirst.watchedKey(false, true), Effect::Resume);
    EXPECT_FALSE(windowFirst.windowKey(false).handOn) << "K2 ended the pause";
}

TEST(PauseGate, ModifiersAndASecondPauseDoNotEndThePause) {
    PauseGate gate;
    gate.watchedPause();
    EXPECT_EQ(gate.watchedKey(true, true), Effect::None);
    EXPECT_EQ(gate.windowKey(true).handOn, false) << "a modifier while paused does nothing";
    EXPECT_EQ(gate.watchedPause(), Effect::None);
    EXPECT_TRUE(gate.paused());
    // Ctrl typed with the resuming key reaches the window before it and must not take its place.
    EXPECT_EQ(gate.watchedKey(true, true), Effect::None);
    EXPECT_EQ(gate.watchedKey(false, true), Effect::Resume);
    EXPECT_TRUE(gate.windowKey(true).handOn);
    EXPECT_FALSE(gate.windowKey(false).handOn);
}

TEST(PauseGate, AKeyTheWindowNeverReportsResumesWithoutSwallowingTheNextOne) {
    PauseGate gate;
    gate.watchedPause();
    // Caps Lock and Scroll Lock reach only the second connection.
    EXPECT_EQ(gate.watchedKey(false, false), Effect::Resume);
    EXPECT_TRUE(gate.windowKey(false).handOn);
}

TEST(PauseGate, AnUnpairedSightingExpiresAfterAFewTicks) {
    PauseGate watchOnly;
    watchOnly.watchedPause();
    watchOnly.watchedKey(false, true);  // the window should report it, but never does
    for (int i = 0; i < PauseGate::kPairingTicks; ++i) {
        watchOnly.tick();
    }
    EXPECT_TRUE(watchOnly.windowKey(false).handOn);

    PauseGate windowOnly;
    windowOnly.watchedPause();
    windowOnly.windowKey(false);
    for (int i = 0; i < PauseGate::kPairingTicks; ++i) {
        windowOnly.tick();
    }
    windowOnly.watchedPause();
    EXPECT_EQ(windowOnly.watchedKey(false, true), Effect::Resume)
        << "a late echo would have eaten this resume";
}

}  // namespace
}  // namespace racer
