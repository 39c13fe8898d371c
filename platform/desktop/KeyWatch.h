#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace racer {

// A second connection to the X server that watches key presses on the game's window. The window
// toolkit never reports Pause or Break; this connection sees every press, those included. It is
// opened and read on the toolkit's thread only, so no Xlib call crosses threads.
class KeyWatch {
  public:
    struct Press {
        enum class Kind : std::uint8_t { Pause, CtrlBreak, Other };
        Kind kind = Kind::Other;
        bool isModifier = false;     // Shift, Ctrl, Alt, Super or a lock key alone
        bool reachesWindow = false;  // the toolkit also reports it to a key callback
    };

    // Opens the connection to the display of the calling thread's current GLX context and
    // selects key presses on its drawable. If either is missing, the watch sees nothing.
    KeyWatch();
    ~KeyWatch();
    KeyWatch(const KeyWatch&) = delete;
    KeyWatch& operator=(const KeyWatch&) = delete;

    // The presses that arrived since the last call, oldest first; empty when none did. Never
    // blocks. The result stays valid until the next call.
    const std::vector<Press>& drain();

    [[nodiscard]] bool active() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace racer
