// The game with a presentation hook, for tools that measure the window: after every frame it
// presents, it writes "presented <monotonic nanoseconds>" to standard error. Not installed.

#include <time.h>

#include <cstdio>

#include "app/DesktopProgram.h"

int main(int argc, char** argv) {
    racer::WindowHooks hooks;
    hooks.afterPresent = [] {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::fprintf(stderr, "presented %lld\n",
                     static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec);
    };
    racer::runDesktopProgram(argc, argv, std::move(hooks));
}
