#include "platform/shared/KeyQueue.h"

namespace racer {

bool KeyQueue::push(std::string_view key) {
    const std::lock_guard lock(mutex_);
    bool queued = false;
    if (count_ < kCapacity) {
        ring_[(head_ + count_) % kCapacity] = std::string(key);
        ++count_;
        queued = true;
    }
    // Counted after the key is in place, so a wait that ends on this count finds the key queued.
    keyDowns_.fetch_add(1, std::memory_order_release);
    return queued;
}

void KeyQueue::noteKeyDown() {
    keyDowns_.fetch_add(1, std::memory_order_release);
}

std::string KeyQueue::pop() {
    const std::lock_guard lock(mutex_);
    if (count_ == 0) {
        return {};
    }
    std::string key = std::move(ring_[head_]);
    ring_[head_].clear();
    head_ = (head_ + 1) % kCapacity;
    --count_;
    return key;
}

std::size_t KeyQueue::size() const {
    const std::lock_guard lock(mutex_);
    return count_;
}

void KeyQueue::clear() {
    const std::lock_guard lock(mutex_);
    for (std::string& key : ring_) {
        key.clear();
    }
    head_ = 0;
    count_ = 0;
}

}  // namespace racer
