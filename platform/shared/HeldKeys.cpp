#include "platform/shared/HeldKeys.h"

#include <algorithm>

namespace racer {

void HeldKeys::press(int control, const KeyDown& key, bool repeats, Clock::time_point now) {
    if (held(control)) {
        return;
    }
    held_.push_back({control, key, repeats, now + kRepeatDelay});
    router_->press(key);
}

void HeldKeys::release(int control) {
    std::erase_if(held_, [control](const Held& h) { return h.control == control; });
}

void HeldKeys::tick(Clock::time_point now) {
    // In the order they fall due, as a keyboard would have sent them.
    std::vector<Held*> due;
    for (Held& h : held_) {
        if (h.repeats && h.due <= now) {
            due.push_back(&h);
        }
    }
    std::sort(due.begin(), due.end(), [](const Held* a, const Held* b) { return a->due < b->due; });
    // The keys go down after the list is made: a key may end the program, and pressing
    // nothing else then keeps the list whole.
    std::vector<KeyDown> keys;
    for (Held* h : due) {
        keys.push_back(h->key);
        h->due += std::chrono::duration_cast<Clock::duration>(kRepeatInterval);
        if (h->due <= now) {
            // Held up: the next repeat comes an interval from now, not at once.
            h->due = now + std::chrono::duration_cast<Clock::duration>(kRepeatInterval);
        }
    }
    for (const KeyDown& key : keys) {
        router_->press(key);
    }
}

std::optional<HeldKeys::Clock::time_point> HeldKeys::nextRepeat() const {
    std::optional<Clock::time_point> next;
    for (const Held& h : held_) {
        if (h.repeats && (!next || h.due < *next)) {
            next = h.due;
        }
    }
    return next;
}

bool HeldKeys::held(int control) const {
    return std::any_of(held_.begin(), held_.end(),
                       [control](const Held& h) { return h.control == control; });
}

}  // namespace racer
