#pragma once

#include "platform/shared/KeyDown.h"
#include "platform/shared/KeyQueue.h"
#include "platform/shared/KeyTranslation.h"
#include "platform/shared/RunControl.h"
#include "platform/shared/ViewerRequests.h"

namespace racer {

// What only the backend can do for a key: change its display, end its program.
class KeyEffects {
  public:
    // Alt+Enter: the next display mode.
    virtual void cycleDisplayMode() = 0;
    // Alt+F4, Ctrl+Break: the game ends.
    virtual void endProgram() = 0;

  protected:
    KeyEffects() = default;
    ~KeyEffects() = default;
    KeyEffects(const KeyEffects&) = default;
    KeyEffects& operator=(const KeyEffects&) = default;
};

// The one key path of every backend, on its window thread (or, headless, on the game's own): a
// backend turns its native event into a KeyDown and hands it here; the router translates it,
// applies the pause rule, carries out the display and program keys through the backend's effects
// and queues the game's keys, waking a game thread that rests between polls.
//
// The pause rule: Pause holds the game; the next key of the game ends the hold and goes no
// further (see docs/faithfulness.md). Lone modifiers, locks and the system's keys never end it,
// so Ctrl+Break still works while the game is held; display and program keys act at once and
// leave it held. A second Pause while held changes nothing. While the game runs, every key that
// queues nothing still counts as a key going down, which ends a wait early.
//
// While a replay is watched, the viewer's keys go to its requests first and leave a pause as it
// is; Pause (or Space) pauses and resumes it; every other key acts as in the game, where the
// replay's own keys are what its game is given.
class KeyRouter {
  public:
    KeyRouter(KeyQueue& keys, RunControl& control, KeyEffects& effects)
        : keys_(&keys), control_(&control), effects_(&effects) {}

    // One key going down. Returns what the key was, for a backend that must tell its host
    // whether the key was the game's.
    KeyKind press(const KeyDown& key);

    [[nodiscard]] bool paused() const { return control_->paused(); }

    // Before the first key: the requests of the replay being watched; null while a game runs.
    void setViewer(ViewerRequests* requests) { viewer_ = requests; }
    // Any thread: posts a request of the viewer (a key, a page's bar) and wakes the replay.
    void request(ViewerRequest request);
    // Pauses a replay being watched, or resumes it.
    void togglePause();

  private:
    void keyDown();

    KeyQueue* keys_;
    RunControl* control_;
    KeyEffects* effects_;
    ViewerRequests* viewer_ = nullptr;
};

}  // namespace racer
