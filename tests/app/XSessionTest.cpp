// The harness's own wait for a window manager: it must not take a bare X server for a manager,
// and once it says yes, a window manager really frames windows and no probe is left behind.

#include <gtest/gtest.h>

#include "tests/app/Programs.h"
#include "tests/app/XSession.h"

namespace racer::e2e {
namespace {

TEST(WindowManagerWait, SaysNoWithinItsBoundWhenNoManagerRuns) {
    const VirtualScreen screen(640, 480);
    XClient x(screen.displayName());

    const auto start = Clock::now();
    EXPECT_FALSE(x.windowManagerManagesWindows(1500ms));
    EXPECT_LT(Clock::now() - start, 5s);
    EXPECT_FALSE(x.findWindow("window manager probe")) << "a probe was left on the screen";
}

// Started right after the manager's announcement, as the game sessions are.
TEST(WindowManagerWait, SaysYesOnlyOnceTheManagerFramesANewWindow) {
    const VirtualScreen screen(640, 480);
    XClient x(screen.displayName());
    Process manager(Process::Options{.argv = {kOpenboxProgram, "--sm-disable"},
                                     .environment = {{"DISPLAY", screen.displayName()}}});
    ASSERT_TRUE(waitFor([&] { return x.windowManagerRunning(); }, 30s)) << manager.standardError();

    ASSERT_TRUE(x.windowManagerManagesWindows(30s)) << manager.standardError();
    EXPECT_FALSE(x.findWindow("window manager probe")) << "a probe was left on the screen";

    // A window of another client mapped now is framed and shown.
    XClient other(screen.displayName());
    EXPECT_TRUE(other.windowManagerManagesWindows(2s))
        << "the manager did not frame the next window at its first try";
}

}  // namespace
}  // namespace racer::e2e
