#include "app/desktop/DesktopProgram.h"

#include <pthread.h>

#include <thread>
#include <utility>

#include "game/GameLoop.h"
#include "game/core/GameState.h"
#include "platform/shared/GameClock.h"
#include "platform/shared/Palette.h"
#include "platform/shared/RunControl.h"
#include "platform/shared/ThreadedPlatform.h"

namespace racer {

void runDesktopProgram(int argc, char** argv, WindowHooks hooks) {
    // The process clock counts from here.
    SystemClockSource clockSource;
    // First, so that a missing display fails with the toolkit's own message before any thread
    // exists.
    initWindowSystem(argc, argv);
    if (hooks.afterConnect) {
        hooks.afterConnect();
    }
    // Waits for the next calendar second: up to one second.
    const GameClock clock = GameClock::alignedToSecond(clockSource);
    const auto palette = paletteRgba();
    RunControl control;
    ThreadedPlatform platform(clock, control);
    GameState state;
    // Runs for the whole life of the program; the window ends the process while it runs, so
    // the thread is never joined and these locals are never destroyed.
    std::thread game([&state, &platform] { runGame(state, platform); });
    // Named, so that tools that list threads (and the window tests, which wait for the game to
    // stand still) can tell it from the window's.
    pthread_setname_np(game.native_handle(), "game");
    runWindow(platform.windowLink(), palette, std::move(hooks));
}

}  // namespace racer
