#include "app/web/WebProgram.h"

#include <emscripten/emscripten.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <thread>

#include "game/GameLoop.h"
#include "game/core/GameState.h"
#include "platform/shared/GameClock.h"
#include "platform/shared/RunControl.h"
#include "platform/web/PageWindow.h"
#include "platform/web/PollSignal.h"
#include "platform/web/WebClockSource.h"
#include "platform/web/WebPlatform.h"

namespace racer {

namespace {

struct WebProgram {
    RunControl control;
    PollSignal signal;
    // Built on the game thread: taking the clock base waits up to a second, which the page's
    // main thread must not.
    std::optional<WebClockSource> clockSource;
    std::optional<WebPlatform> platform;
    std::atomic<bool> platformReady{false};
    // Built on the main thread once the platform is ready.
    std::optional<PageWindow> window;
    GameState state;
};

void runGameThread(WebProgram& program) {
    // Nothing cancels the game thread. Said so, a held game sleeps in one wait: a thread that
    // could be cancelled wakes ten times a second to look, which a hidden page would pay for.
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
    // The process clock counts from here.
    program.clockSource.emplace();
    program.platform.emplace(GameClock::alignedToSecond(*program.clockSource), program.control,
                             program.signal);
    program.platformReady.store(true, std::memory_order_release);
    runGame(program.state, *program.platform);
}

void animationFrame(void* data) {
    WebProgram& program = *static_cast<WebProgram*>(data);
    if (!program.window) {
        if (!program.platformReady.load(std::memory_order_acquire)) {
            return;
        }
        program.window.emplace(program.platform->windowLink(), program.signal);
        program.window->start();
    }
    program.window->tick();
}

}  // namespace

void runWebProgram() {
    WebProgram program;
    // Runs for the whole life of the page on a worker; never joined, since the page's main
    // thread must not block.
    std::thread game([&program] { runGameThread(program); });
    game.detach();
    // At every animation frame. Never returns, and leaves this function's locals in place.
    emscripten_set_main_loop_arg(animationFrame, &program, 0, 1);
    std::abort();
}

}  // namespace racer
