// The game with window hooks, for tools that measure the window: it writes "<step> <monotonic
// nanoseconds>" lines to standard error: "started" on entering main, "connected", "opening",
// "queued" after every key queued for the game, "presented" after every presentation and
// "first-picture" after the first frame of the game was presented. Not installed.

#include <time.h>

#include <cstdio>

#include "app/desktop/DesktopProgram.h"

namespace {

void stamp(const char* step) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(stderr, "%s %lld\n", step,
                 static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec);
}

}  // namespace

int main(int argc, char** argv) {
    stamp("started");
    racer::WindowHooks hooks;
    hooks.afterConnect = [] { stamp("connected"); };
    hooks.beforeOpen = [] { stamp("opening"); };
    hooks.afterKey = [] { stamp("queued"); };
    hooks.afterPresent = [] { stamp("presented"); };
    hooks.afterFirstPicture = [] { stamp("first-picture"); };
    racer::runDesktopProgram(argc, argv, std::move(hooks));
}
