#pragma once

// The window hooks of the programs that tools measure the window with: each writes "<step>
// <monotonic nanoseconds>" to standard error. Not part of the game.

#include <time.h>

#include <cstdio>

#include "app/desktop/DesktopProgram.h"

namespace racer::e2e {

inline void stamp(const char* step) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(stderr, "%s %lld\n", step,
                 static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec);
}

// "connected", "opening", "queued" after every key queued for the game, "presented" after every
// presentation and "first-picture" after the first frame of the game was presented. The program
// stamps "started" itself on entering main.
inline WindowHooks stampingHooks() {
    WindowHooks hooks;
    hooks.afterConnect = [] { stamp("connected"); };
    hooks.beforeOpen = [] { stamp("opening"); };
    hooks.afterKey = [] { stamp("queued"); };
    hooks.afterPresent = [] { stamp("presented"); };
    hooks.afterFirstPicture = [] { stamp("first-picture"); };
    return hooks;
}

}  // namespace racer::e2e
