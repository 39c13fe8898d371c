#include "platform/desktop/PadWatch.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/shared/HeldKeys.h"
#include "platform/shared/PadMapping.h"

namespace racer {

namespace {

// The controller's buttons that the game has a use for, by the names of the shared mapping.
constexpr std::array<std::pair<SDL_GameControllerButton, PadButton>, kPadButtons> kButtons{{
    {SDL_CONTROLLER_BUTTON_A, PadButton::A},
    {SDL_CONTROLLER_BUTTON_B, PadButton::B},
    {SDL_CONTROLLER_BUTTON_X, PadButton::X},
    {SDL_CONTROLLER_BUTTON_Y, PadButton::Y},
    {SDL_CONTROLLER_BUTTON_BACK, PadButton::Back},
    {SDL_CONTROLLER_BUTTON_START, PadButton::Start},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, PadButton::DPadUp},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, PadButton::DPadDown},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, PadButton::DPadLeft},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PadButton::DPadRight},
}};

// An axis of -32768..32767 as -1..1.
float stickPosition(Sint16 value) {
    return std::clamp(static_cast<float>(value) / 32767.0F, -1.0F, 1.0F);
}

// SDL's last error on one line.
std::string sdlError() {
    std::string text = SDL_GetError();
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text.empty() ? "no reason given" : text;
}

}  // namespace

struct PadWatch::Impl {
    struct Pad {
        SDL_GameController* controller = nullptr;
        SDL_JoystickID id = -1;
        PadState state;
    };

    explicit Impl(KeyRouter& keys) : held(keys), mapping(held) {}

    // Pad `device` (SDL's device index) was plugged in or was there at start-up.
    void open(int device, Clock::time_point now) {
        const auto vacant = std::find_if(pads.begin(), pads.end(),
                                         [](const Pad& p) { return p.controller == nullptr; });
        if (vacant == pads.end()) {
            return;
        }
        SDL_GameController* controller = SDL_GameControllerOpen(device);
        if (controller == nullptr) {
            return;
        }
        const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
        if (find(id) != nullptr) {
            // Announced twice (present at start-up, then added): SDL counts the opens.
            SDL_GameControllerClose(controller);
            return;
        }
        vacant->controller = controller;
        vacant->id = id;
        // Whatever is already held counts, like a key held down while the window opens.
        for (const auto& [sdl, button] : kButtons) {
            vacant->state.set(button, SDL_GameControllerGetButton(controller, sdl) != 0);
        }
        vacant->state.stickX =
            stickPosition(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX));
        vacant->state.stickY =
            stickPosition(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY));
        mapping.update(slot(*vacant), vacant->state, now);
    }

    void close(SDL_JoystickID id) {
        Pad* pad = find(id);
        if (pad == nullptr) {
            return;
        }
        mapping.unplug(slot(*pad));
        SDL_GameControllerClose(pad->controller);
        *pad = {};
    }

    void button(SDL_JoystickID id, Uint8 sdl, bool down, Clock::time_point now) {
        Pad* pad = find(id);
        const auto known = std::find_if(kButtons.begin(), kButtons.end(),
                                        [sdl](const auto& b) { return b.first == sdl; });
        if (pad == nullptr || known == kButtons.end()) {
            return;
        }
        pad->state.set(known->second, down);
        mapping.update(slot(*pad), pad->state, now);
    }

    void axis(SDL_JoystickID id, Uint8 sdl, Sint16 value, Clock::time_point now) {
        Pad* pad = find(id);
        if (pad == nullptr) {
            return;
        }
        if (sdl == SDL_CONTROLLER_AXIS_LEFTX) {
            pad->state.stickX = stickPosition(value);
        } else if (sdl == SDL_CONTROLLER_AXIS_LEFTY) {
            pad->state.stickY = stickPosition(value);
        } else {
            return;
        }
        mapping.update(slot(*pad), pad->state, now);
    }

    // Every event since the last read, in order, so that a button pressed and let go between two
    // reads still goes down.
    void read(Clock::time_point now) {
        SDL_PumpEvents();
        std::array<SDL_Event, 32> events{};
        for (;;) {
            const int count = SDL_PeepEvents(events.data(), static_cast<int>(events.size()),
                                             SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
            for (int i = 0; i < count; ++i) {
                handle(events[static_cast<std::size_t>(i)], now);
            }
            if (count < static_cast<int>(events.size())) {
                break;
            }
        }
    }

    void handle(const SDL_Event& event, Clock::time_point now) {
        switch (event.type) {
            case SDL_CONTROLLERDEVICEADDED:
                open(event.cdevice.which, now);
                break;
            case SDL_CONTROLLERDEVICEREMOVED:
                close(event.cdevice.which);
                break;
            case SDL_CONTROLLERBUTTONDOWN:
            case SDL_CONTROLLERBUTTONUP:
                button(event.cbutton.which, event.cbutton.button,
                       event.type == SDL_CONTROLLERBUTTONDOWN, now);
                break;
            case SDL_CONTROLLERAXISMOTION:
                axis(event.caxis.which, event.caxis.axis, event.caxis.value, now);
                break;
            default:
                // The joystick layer's own events, and the like: the controller events say it all.
                break;
        }
    }

    Pad* find(SDL_JoystickID id) {
        const auto found = std::find_if(pads.begin(), pads.end(), [id](const Pad& p) {
            return p.controller != nullptr && p.id == id;
        });
        return found == pads.end() ? nullptr : &*found;
    }

    int slot(const Pad& pad) const { return static_cast<int>(&pad - pads.data()); }

    [[nodiscard]] bool anyConnected() const {
        return std::any_of(pads.begin(), pads.end(),
                           [](const Pad& p) { return p.controller != nullptr; });
    }

    HeldKeys held;
    PadMapping mapping;
    std::array<Pad, PadMapping::kMostPads> pads{};
    bool started = false;
    Clock::time_point nextRead;
};

PadWatch::PadWatch(KeyRouter& keys) : impl_(std::make_unique<Impl>(keys)) {
    // SDL would otherwise turn Ctrl+C and SIGTERM into quit events that nobody reads, and the
    // game could no longer be ended from its terminal.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A is the lower face button on every pad, as in the browser's standard mapping, also on the
    // pads whose labels put A elsewhere.
    SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "Game pads are unavailable, the game goes on without them: %s\n",
                     sdlError().c_str());
        return;
    }
    impl_->started = true;
    // The pads present now are announced as plugged in by the first read.
    impl_->nextRead = Clock::now();
}

PadWatch::~PadWatch() {
    if (!impl_->started) {
        return;
    }
    for (Impl::Pad& pad : impl_->pads) {
        if (pad.controller != nullptr) {
            SDL_GameControllerClose(pad.controller);
        }
    }
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void PadWatch::update(Clock::time_point now) {
    if (impl_->started && now >= impl_->nextRead) {
        impl_->read(now);
        impl_->nextRead = now + (impl_->anyConnected() ? kReadInterval : kLookInterval);
    }
    impl_->held.tick(now);
}

std::optional<PadWatch::Clock::time_point> PadWatch::nextWake() const {
    std::optional<Clock::time_point> wake = impl_->held.nextRepeat();
    if (impl_->started) {
        wake = std::min(wake.value_or(impl_->nextRead), impl_->nextRead);
    }
    return wake;
}

}  // namespace racer
