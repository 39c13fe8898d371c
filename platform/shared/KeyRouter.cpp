#include "platform/shared/KeyRouter.h"

namespace racer {

KeyKind KeyRouter::press(const KeyDown& key) {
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
            if (paused()) {
                control_->resume();
            } else if (route.key.empty()) {
                keyDown();
            } else {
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

void KeyRouter::keyDown() {
    keys_->noteKeyDown();
    control_->wakeGame();
}

}  // namespace racer
