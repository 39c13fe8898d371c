#pragma once

namespace racer {

// The whole page program: the game thread takes the clock base and runs the game, the page's
// main thread shows the frame and takes the keys. Never returns.
[[noreturn]] void runWebProgram();

}  // namespace racer
