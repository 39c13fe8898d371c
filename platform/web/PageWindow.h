#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/shared/DisplayMode.h"
#include "platform/shared/Frame.h"
#include "platform/shared/PauseGate.h"
#include "platform/shared/ThreadedPlatform.h"
#include "platform/web/PollSignal.h"

struct EmscriptenKeyboardEvent;

namespace racer {

// The page's side of the game, on the browser's main thread: the frame on the canvas at every
// animation frame, the page's keys into the queue, the display modes, Pause and Ctrl+Break. It
// never blocks: the browser draws nothing while its main thread waits.
class PageWindow {
  public:
    PageWindow(WindowLink link, PollSignal& signal);

    // Takes the keyboard and lays the canvas out.
    void start();
    // Once per animation frame.
    void tick();

  private:
    // True when the page keeps the key from the browser.
    bool onKeyDown(const EmscriptenKeyboardEvent& event);
    void apply(PauseGate::Effect effect);
    // `gesture`: inside a key handler, where the page may enter the browser's full screen.
    void setMode(DisplayMode mode, bool gesture);
    void layOut();
    void present();
    void endGame();

    WindowLink link_;
    PollSignal* signal_;
    std::array<std::uint32_t, 256> palette_;
    std::vector<std::uint32_t> rgba_;
    FramePixels lastShown_{};
    bool shownOnce_ = false;
    PauseGate gate_;
    // Shown as the desktop's window until the game asks for full screen, which it does at once.
    DisplayMode mode_ = DisplayMode::Windowed;
    int pageWidth_ = 0;
    int pageHeight_ = 0;
    bool ended_ = false;
};

}  // namespace racer
