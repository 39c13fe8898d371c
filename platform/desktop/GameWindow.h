#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace racer {

struct WindowLink;

// Optional observers of the window, for measuring it; the game itself sets none. All are
// called on the window thread.
struct WindowHooks {
    // Once the toolkit has connected to the display, before the clock is aligned.
    std::function<void()> afterConnect;
    // Once the clock is aligned, before the window opens.
    std::function<void()> beforeOpen;
    // Right after a key of the game went down.
    std::function<void()> afterKey;
    // Right after each presentation.
    std::function<void()> afterPresent;
    // Right after the first presentation of a frame from the game.
    std::function<void()> afterFirstPicture;
    // On every way the window ends the program (closed, Alt+F4, Ctrl+Break, destroyed, the
    // display lost, an X error), right before the process ends, while the game thread still
    // runs: given the exit code, returns the one to end with. A recording closes its file here.
    std::function<int(int exitCode)> beforeExit;
};

// Hands the program's arguments to the window toolkit, which acts on its own standard options
// and removes them. Without a display it prints its own error and ends the process with a
// non-zero exit code.
void initWindowSystem(int& argc, char** argv);

// Opens the 640x400 window "Untitled" at the top-left corner, of the class `windowClass` (its
// WM_CLASS, both names, which window managers and docks match with the program's desktop entry
// and its icon) and with the process's id (_NET_WM_PID), and runs the event loop on the
// calling thread, which must be the one that called initWindowSystem. The thread sleeps until
// something happens: it presents a frame as soon as the game publishes it, but never more than
// 60 times a second, and draws nothing while nothing changes; it redraws at once when the
// window is exposed or resized or the display mode changes. It carries out the game's
// full-screen request. Every key goes down through the shared key path (KeyRouter): the game's
// keys into the platform's key queue, Alt+Enter cycles the display modes, Pause holds the game
// until the next key of the game, which is not queued. Game pads are read beside the keyboard
// (PadWatch) and go down the same key path. Closing the window, Alt+F4, Ctrl+Break
// and the window's destruction by another program end the process at once with exit code 0,
// whatever the game thread is doing; losing the display ends it with one line on standard
// error and exit code 1. Never returns.
[[noreturn]] void runWindow(WindowLink link, const std::array<std::uint32_t, 256>& paletteRgba,
                            const std::string& windowClass, WindowHooks hooks = {});

}  // namespace racer
