/*
 * Passes a replay viewer's requests between threads and decides which key presses become requests.
 * Posting and taking share one queue under a mutex, mirrored by an atomic flag that can be read
 * without locking. The key functions touch no queue, and a key that pauses yields no request.
 */
#include "platform/shared/ViewerRequests.h"

namespace racer {

void ViewerRequests::post(ViewerRequest request) {
    const std::scoped_lock lock(mutex_);
    requests_.push_back(request);
    // Stored while the lock is held: set after unlocking, it could overwrite a concurrent take's
    // false and stay true over an empty queue.
    pending_.store(true, std::memory_order_release);
}

std::optional<ViewerRequest> ViewerRequests::take() {
    const std::scoped_lock lock(mutex_);
    if (requests_.empty()) {
        return std::nullopt;
    }
    const ViewerRequest request = requests_.front();
    requests_.pop_front();
    // With two requests queued, the first take leaves the flag true and the second clears it.
    pending_.store(!requests_.empty(), std::memory_order_release);
    return request;
}

std::optional<ViewerRequest> viewerRequestFor(const KeyDown& key) {
    using Kind = ViewerRequest::Kind;
    const KeyModifiers m = key.modifiers;
    // With Ctrl, Alt or Meta a key belongs to the window or the system.
    if (m.ctrl || m.alt || m.meta) {
        return std::nullopt;
    }
    switch (key.key) {
        case Key::Left:
            return ViewerRequest{Kind::SeekBy, -kViewerSeekMs};
        case Key::Right:
            return ViewerRequest{Kind::SeekBy, kViewerSeekMs};
        case Key::Home:
            return ViewerRequest{Kind::Start};
        case Key::End:
            return ViewerRequest{Kind::End};
        case Key::Character:
            switch (key.character) {
                case U'-':
                // Shift is not tested above, so both characters of a shared key count.
                case U'_':
                    return ViewerRequest{Kind::Slower};
                case U'+':
                case U'=':
                    return ViewerRequest{Kind::Faster};
                case U'.':
                case U'>':
                    return key.keypad ? std::nullopt : std::optional{ViewerRequest{Kind::Step}};
                default:
                    return std::nullopt;
            }
        default:
            return std::nullopt;
    }
}

bool isViewerPauseKey(const KeyDown& key) {
    const KeyModifiers m = key.modifiers;
    if (m.ctrl || m.alt || m.meta) {
        return false;
    }
    return key.key == Key::Pause || (key.key == Key::Character && key.character == U' ');
}

}  // namespace racer
