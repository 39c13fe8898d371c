#include "platform/shared/KeyRouter.h"

namespace racer {

KeyKind KeyRouter::press(const KeyDown& key) {
    const KeyRoute route = translateKey(key);
    switch (route.kind) {
        case KeyKind::Pause:
            link_.control.pause();
            break;
        case KeyKind::Quit:
            effects_->endProgram();
            break;
        case KeyKind::Display:
            effects_->cycleDisplayMode();
            break;
        case KeyKind::Game:
            if (paused()) {
                link_.control.resume();
            } else if (route.key.empty()) {
                keyDown();
            } else {
                link_.keys.push(route.key);
                link_.control.wakeGame();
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
    link_.keys.noteKeyDown();
    link_.control.wakeGame();
}

}  // namespace racer
