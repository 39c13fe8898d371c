#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace racer {

// A line the game's side hands to the window to show outside the picture (a window's title),
// taken by the window thread when it changed.
class WindowCaption {
  public:
    // Any thread; the caller wakes the window.
    void set(std::string text) {
        const std::lock_guard lock(mutex_);
        if (text != current_) {
            current_ = std::move(text);
            changed_ = true;
        }
    }
    // The window thread: the line, once after each change.
    std::optional<std::string> takeChange() {
        const std::lock_guard lock(mutex_);
        if (!changed_) {
            return std::nullopt;
        }
        changed_ = false;
        return current_;
    }

  private:
    std::mutex mutex_;
    std::string current_;
    bool changed_ = false;
};

}  // namespace racer
