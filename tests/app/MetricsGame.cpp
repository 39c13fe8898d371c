// The game with window hooks, for tools that measure the window: it writes "<step> <monotonic
// nanoseconds>" lines to standard error: "started" on entering main, then those of
// StampingHooks.h. Not installed.

#include "tests/app/StampingHooks.h"

int main(int argc, char** argv) {
    racer::e2e::stamp("started");
    racer::runDesktopProgram(argc, argv, racer::e2e::stampingHooks());
}
