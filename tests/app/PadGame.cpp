// The game with a virtual game pad that a test works from outside, as a player works a real one:
// SDL's virtual joystick of the game-controller type, with every button and axis, inside the
// game's own process. Commands come one per line on standard input:
//
//   plug                   plug the pad in
//   unplug                 pull it out
//   press BUTTON           hold a button down (SDL's names: a, b, back, start, dpup, dpright, ...)
//   release BUTTON         let it go
//   axis AXIS VALUE        move an axis (leftx, lefty, ...) to -32768..32767
//
// Each command is answered on standard output by one line, "ok COMMAND" once the game's window
// has seen it (the game has opened a plugged pad, closed a pulled one, read a button or axis), or
// "error COMMAND: WHY". Its own arguments come first: --plugged plugs the pad in before the game
// starts; --stamps writes the measuring build's stamps to standard error (StampingHooks.h), so
// that the window can be measured with a pad plugged in. Not installed.

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "app/desktop/DesktopProgram.h"
#include "tests/app/StampingHooks.h"

namespace {

using namespace std::chrono_literals;

// How long the window thread may take to see a change: it reads a connected pad 60 times a
// second, but a sanitizer build under load can be slow.
constexpr auto kSeenWithin = 20s;

// Polls `seen` until it holds or the time is up. The window thread reads the pad on its own
// schedule, and SDL has no way to be told when it did.
bool waitUntil(const std::function<bool()>& seen) {
    const auto deadline = std::chrono::steady_clock::now() + kSeenWithin;
    while (!seen()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

class VirtualPad {
  public:
    // "" or what went wrong.
    std::string run(const std::string& line) {
        std::istringstream words(line);
        std::string verb;
        std::string name;
        words >> verb >> name;
        if (verb == "plug") {
            return plug();
        }
        if (verb == "unplug") {
            return unplug();
        }
        if (joystick_ == nullptr) {
            return "no pad is plugged in";
        }
        if (verb == "press" || verb == "release") {
            const SDL_GameControllerButton button =
                SDL_GameControllerGetButtonFromString(name.c_str());
            if (button == SDL_CONTROLLER_BUTTON_INVALID) {
                return "no button " + name;
            }
            const Uint8 down = verb == "press" ? 1 : 0;
            if (SDL_JoystickSetVirtualButton(joystick_, button, down) != 0) {
                return SDL_GetError();
            }
            return waitUntil([&] { return SDL_JoystickGetButton(joystick_, button) == down; })
                       ? ""
                       : "the game did not read the button";
        }
        if (verb == "axis") {
            const SDL_GameControllerAxis axis = SDL_GameControllerGetAxisFromString(name.c_str());
            int value = 0;
            if (axis == SDL_CONTROLLER_AXIS_INVALID || !(words >> value) || value < -32768 ||
                value > 32767) {
                return "no axis and value in: " + line;
            }
            const auto position = static_cast<Sint16>(value);
            if (SDL_JoystickSetVirtualAxis(joystick_, axis, position) != 0) {
                return SDL_GetError();
            }
            return waitUntil([&] { return SDL_JoystickGetAxis(joystick_, axis) == position; })
                       ? ""
                       : "the game did not read the axis";
        }
        return "unknown command: " + line;
    }

    // Plugs the pad in before the game runs, so that it is there at start-up.
    std::string plugBeforeStart() { return attach(); }

  private:
    std::string plug() {
        if (std::string wrong = attach(); !wrong.empty()) {
            return wrong;
        }
        return waitUntil([&] { return SDL_GameControllerFromInstanceID(id_) != nullptr; })
                   ? ""
                   : "the game did not open the pad";
    }

    std::string attach() {
        if (joystick_ != nullptr) {
            return "a pad is plugged in already";
        }
        SDL_VirtualJoystickDesc pad{};
        pad.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        pad.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        pad.naxes = SDL_CONTROLLER_AXIS_MAX;
        pad.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        const int device = SDL_JoystickAttachVirtualEx(&pad);
        if (device < 0) {
            return SDL_GetError();
        }
        joystick_ = SDL_JoystickOpen(device);
        if (joystick_ == nullptr) {
            return SDL_GetError();
        }
        id_ = SDL_JoystickInstanceID(joystick_);
        return "";
    }

    std::string unplug() {
        if (joystick_ == nullptr) {
            return "no pad is plugged in";
        }
        int device = -1;
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == id_) {
                device = i;
            }
        }
        if (device < 0 || SDL_JoystickDetachVirtual(device) != 0) {
            return "cannot pull the pad out: " + std::string(SDL_GetError());
        }
        const bool closed =
            waitUntil([&] { return SDL_GameControllerFromInstanceID(id_) == nullptr; });
        SDL_JoystickClose(joystick_);
        joystick_ = nullptr;
        return closed ? "" : "the game did not close the pad";
    }

    SDL_Joystick* joystick_ = nullptr;
    SDL_JoystickID id_ = -1;
};

void answer(const std::string& line, const std::string& wrong) {
    if (wrong.empty()) {
        std::printf("ok %s\n", line.c_str());
    } else {
        std::printf("error %s: %s\n", line.c_str(), wrong.c_str());
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    bool plugged = false;
    bool stamps = false;
    // The program's name stays first; the toolkit's arguments follow it.
    for (; argc > 1; --argc, argv[1] = argv[0], ++argv) {
        const std::string_view argument = argv[1];
        if (argument == "--plugged") {
            plugged = true;
        } else if (argument == "--stamps") {
            stamps = true;
        } else {
            break;
        }
    }
    if (stamps) {
        racer::e2e::stamp("started");
    }
    // Started here, before the game's window starts it again, so that the pad can be plugged in
    // before the game runs and commands can be carried out from the first line on. The same
    // hint as the game's: SDL keeps its hands off the signals.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "passage-racer-pads: cannot start SDL: %s\n", SDL_GetError());
        return 1;
    }
    // Never destroyed: the game ends the process while the command thread still runs.
    VirtualPad pad;
    if (plugged) {
        if (const std::string wrong = pad.plugBeforeStart(); !wrong.empty()) {
            std::fprintf(stderr, "passage-racer-pads: cannot plug the pad in: %s\n", wrong.c_str());
            return 1;
        }
    }
    // Runs until the game ends the process.
    std::thread commands([&pad] {
        std::string line;
        while (std::getline(std::cin, line)) {
            answer(line, pad.run(line));
        }
    });
    commands.detach();
    racer::runDesktopProgram(argc, argv,
                             stamps ? racer::e2e::stampingHooks() : racer::WindowHooks{});
}
