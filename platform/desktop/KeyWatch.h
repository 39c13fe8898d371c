#pragma once

#include <memory>
#include <vector>

#include "platform/shared/KeyDown.h"

namespace racer {

// The game's keyboard: a second connection to the X server that watches the game's window. The
// window toolkit never reports Pause, Break, the lock keys or Menu, and it ignores its window
// being destroyed by another program; this connection sees every key press, in order, and the
// destruction, so every key is read here and none through the toolkit. It also sees the window
// being unmapped and mapped again. It is opened and read
// on the toolkit's thread only, so no Xlib call crosses threads.
class KeyWatch {
  public:
    // Opens the connection to the display of the calling thread's current GLX context and
    // selects key presses and structure changes on its drawable. If either is missing, the
    // watch sees nothing.
    KeyWatch();
    ~KeyWatch();
    KeyWatch(const KeyWatch&) = delete;
    KeyWatch& operator=(const KeyWatch&) = delete;

    // The keys that went down since the last call, oldest first, through the desktop's native
    // key map; empty when none did. Never blocks. The result stays valid until the next call.
    const std::vector<KeyDown>& drain();
    // The window has been destroyed (seen by a drain).
    [[nodiscard]] bool windowGone() const;
    // The window is unmapped: minimised, say, so that nobody can see it (seen by a drain).
    [[nodiscard]] bool windowUnmapped() const;
    // The connection's descriptor, to wait on; -1 without a connection.
    [[nodiscard]] int descriptor() const;
    // Events already read from the connection but not drained yet, which waiting on the
    // descriptor would not notice.
    [[nodiscard]] bool hasQueued() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace racer
