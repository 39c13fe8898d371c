/*
 * Tries each key as a viewer request or viewer pause while a replay is watched, then translates it
 * and acts by kind, updating the queue or its count before waking the game thread.
 */
#include "platform/shared/KeyRouter.h"

namespace racer {

KeyKind KeyRouter::press(const KeyDown& key) {
    if (viewer_ != nullptr) {
        if (const auto asked = viewerRequestFor(key)) {
            request(*asked);
            return KeyKind::Game;
        }
        if (isViewerPauseKey(key)) {
            togglePause();
            return KeyKind::Pause;
        }
    }
    const KeyRoute route = translateKey(key);
    switch (route.kind) {
        case KeyKind::Pause:
            control_->pause();
            break;
        case KeyKind::Quit:
            effects_->endProgram();
            break;
        case KeyKind::Display:
            effects_->cycleDisplayMode();
            break;
        case KeyKind::Game:
            // The key that ends a hold is neither queued nor counted.
            if (paused()) {
                control_->resume();
            } else if (route.key.empty()) {
                keyDown();
            } else {
                // A full queue drops the key, but the push still counts it, so the wake is due
                // either way.
                keys_->push(route.key);
                control_->wakeGame();
            }
            break;
        case KeyKind::Modifier:
        case KeyKind::Lock:
        case KeyKind::System:
            if (!paused()) {
                keyDown();
            }
            break;
    }
    return route.kind;
}

void KeyRouter::request(ViewerRequest asked) {
    if (viewer_ == nullptr) {
        return;
    }
    // Posted before the wake-ups, so a thread they rouse can find the request.
    viewer_->post(asked);
    control_->notifyHolder();
    control_->wakeGame();
}

void KeyRouter::togglePause() {
    if (paused()) {
        control_->resume();
    } else {
        control_->pause();
    }
}

void KeyRouter::keyDown() {
    keys_->noteKeyDown();
    control_->wakeGame();
}

}  // namespace racer
