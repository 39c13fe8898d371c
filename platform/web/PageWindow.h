#pragma once

#include <array>
#include <cstdint>

#include "platform/shared/DisplayMode.h"
#include "platform/shared/KeyRouter.h"
#include "platform/shared/Palette.h"
#include "platform/shared/ThreadedPlatform.h"
#include "platform/web/PollSignal.h"

namespace racer {

// The page's side of the game, on the browser's main thread: the frame on the canvas whenever
// the game has finished a new one, the page's keys through the shared key path, the display
// modes and the end of the game. It never blocks: the browser draws nothing while its main
// thread waits.
class PageWindow final : private KeyEffects {
  public:
    // `signal` counts the game's polls for the page's figures.
    PageWindow(WindowLink link, const PollSignal& signal);
    PageWindow(const PageWindow&) = delete;
    PageWindow& operator=(const PageWindow&) = delete;

    // Takes the keyboard and lays the canvas out.
    void start();
    // Once per animation frame.
    void tick();

    // The page's key handler, with the key's text already in keyText(): true when the page
    // keeps the key from the browser.
    bool onKeyDown(int flags);
    // The page's visibility changed.
    void onVisibility(bool hidden);
    [[nodiscard]] std::uint64_t polls() const { return signal_->polls(); }

  private:
    void cycleDisplayMode() override;
    void endProgram() override;
    // `gesture`: inside a key handler, where the page may enter the browser's full screen.
    void setMode(DisplayMode mode, bool gesture);
    void layOut();
    void present();

    WindowLink link_;
    const PollSignal* signal_;
    KeyRouter keys_;
    RgbaFrame rgba_;
    // KeyboardEvent.key, then .code, as the page's script writes them.
    std::array<char, 64> keyText_{};
    // Shown as the desktop's window until the game asks for full screen, which it does at once.
    DisplayMode mode_ = DisplayMode::Windowed;
    int pageWidth_ = 0;
    int pageHeight_ = 0;
    bool inKeyHandler_ = false;
    bool ended_ = false;
};

}  // namespace racer
