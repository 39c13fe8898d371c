#pragma once

#include "platform/desktop/GameWindow.h"

namespace racer {

// The whole desktop program: the window toolkit takes its options from the arguments, then the
// clock base is taken, the game thread starts and the window runs until the program ends.
// Never returns; the exit code is 0 when the player closes the game, non-zero when the window
// toolkit cannot start (no display, say).
[[noreturn]] void runDesktopProgram(int argc, char** argv, WindowHooks hooks = {});

}  // namespace racer
