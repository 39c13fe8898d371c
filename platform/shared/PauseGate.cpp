#include "platform/shared/PauseGate.h"

namespace racer {

PauseGate::Effect PauseGate::watchedPause() {
    if (paused_) {
        return Effect::None;
    }
    paused_ = true;
    return Effect::Pause;
}

PauseGate::Effect PauseGate::watchedKey(Key key, bool reachesWindow) {
    if (reachesWindow && !windowOnly_.empty()) {
        // The window has already handled this press.
        windowOnly_.pop_front();
        return Effect::None;
    }
    const bool ends = endsPause(key);
    if (reachesWindow) {
        watchedOnly_.push_back({ends, 0});
    }
    if (!ends) {
        return Effect::None;
    }
    paused_ = false;
    return Effect::Resume;
}

PauseGate::Verdict PauseGate::windowKey(Key key) {
    Verdict verdict;
    bool endedPause = false;
    if (!watchedOnly_.empty()) {
        // Seen already: whatever it did to the pause is done.
        endedPause = watchedOnly_.front().endedPause;
        watchedOnly_.pop_front();
    } else {
        endedPause = endsPause(key);
        windowOnly_.push_back({endedPause, 0});
        if (endedPause) {
            paused_ = false;
            verdict.effect = Effect::Resume;
        }
    }
    // A key typed before Pause but reported after it still goes on to the game.
    verdict.handOn = key == Key::Program || (!endedPause && !(paused_ && key == Key::Modifier));
    return verdict;
}

void PauseGate::age(std::deque<Sighting>& sightings) {
    for (Sighting& s : sightings) {
        ++s.age;
    }
    while (!sightings.empty() && sightings.front().age >= kPairingTicks) {
        sightings.pop_front();
    }
}

void PauseGate::tick() {
    age(watchedOnly_);
    age(windowOnly_);
}

}  // namespace racer
