#pragma once

#include <array>
#include <cstdint>
#include <functional>

namespace racer {

struct WindowLink;

// Optional observers of the window, for measuring it; the game itself sets none.
struct WindowHooks {
    // Called on the window thread right after each frame is presented.
    std::function<void()> afterPresent;
};

// Hands the program's arguments to the window toolkit, which acts on its own standard options
// and removes them. Without a display it prints its own error and ends the process with a
// non-zero exit code.
void initWindowSystem(int& argc, char** argv);

// Opens the 640x400 window "Untitled" at the top-left corner and runs the event loop on the
// calling thread, which must be the one that called initWindowSystem. About 60 times a second it
// carries out the game's full-screen request, watches for Pause and Ctrl+Break and presents a
// snapshot of the frame. Key presses go into the platform's key queue through translateKey.
// Alt+Enter cycles the display modes. Pause holds the game until the next key press, which is
// not queued. Closing the window, Alt+F4 and Ctrl+Break end the process at once with exit
// code 0, whatever the game thread is doing. Never returns.
[[noreturn]] void runWindow(WindowLink link, const std::array<std::uint32_t, 256>& paletteRgba,
                            WindowHooks hooks = {});

}  // namespace racer
