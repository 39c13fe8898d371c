#pragma once

#include "platform/desktop/GameWindow.h"

namespace racer {

// The whole desktop program. It reads its own options first (see usageText), so that --help,
// --version, --verify and a bad option need no display; --verify replays a file headless and
// ends. Otherwise the window toolkit takes its options, the clock base is taken, the game
// thread starts (playing, recording or replaying) and the window runs until the program ends.
// Never returns; the exit code is 0 when the player closes the game, 2 for a command line it
// does not take, and 1 for any other failure (no display, a bad file, a replay that departs).
[[noreturn]] void runDesktopProgram(int argc, char** argv, WindowHooks hooks = {});

}  // namespace racer
