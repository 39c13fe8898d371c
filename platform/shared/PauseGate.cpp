#include "platform/shared/PauseGate.h"

namespace racer {

PauseGate::Effect PauseGate::watchedPause() {
    if (paused_) {
        return Effect::None;
    }
    paused_ = true;
    return Effect::Pause;
}

PauseGate::Effect PauseGate::watchedKey(bool isModifier, bool reachesWindow) {
    if (reachesWindow && !windowOnly_.empty()) {
        // The window has already handled this press.
        windowOnly_.pop_front();
        return Effect::None;
    }
    const bool endsPause = paused_ && !isModifier;
    if (reachesWindow) {
        watchedOnly_.push_back({endsPause, 0});
    }
    if (!endsPause) {
        return Effect::None;
    }
    paused_ = false;
    return Effect::Resume;
}

PauseGate::Verdict PauseGate::windowKey(bool isModifier) {
    Verdict verdict;
    bool endedPause = false;
    if (!watchedOnly_.empty()) {
        // Seen already: whatever it did to the pause is done.
        endedPause = watchedOnly_.front().endedPause;
        watchedOnly_.pop_front();
    } else {
        endedPause = paused_ && !isModifier;
        windowOnly_.push_back({endedPause, 0});
        if (endedPause) {
            paused_ = false;
            verdict.effect = Effect::Resume;
        }
    }
    // A key typed before Pause but reported after it still goes on to the game.
    verdict.handOn = !endedPause && !(paused_ && isModifier);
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
