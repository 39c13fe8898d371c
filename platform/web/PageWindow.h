#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/shared/DisplayMode.h"
#include "platform/shared/HeldKeys.h"
#include "platform/shared/KeyRouter.h"
#include "platform/shared/PadMapping.h"
#include "platform/shared/Palette.h"
#include "platform/shared/ThreadedPlatform.h"
#include "platform/web/PageProtocol.h"
#include "platform/web/PollSignal.h"

namespace racer {

// The page's side of the game, on the browser's main thread: the frame on the canvas whenever
// the game has finished a new one, the page's keys, its touch pad and the game pads through the
// shared key path, the display modes and the end of the game. It never blocks: the browser draws
// nothing while its main thread waits.
class PageWindow final : private KeyEffects {
  public:
    // `signal` counts the game's polls for the page's figures.
    PageWindow(WindowLink link, const PollSignal& signal);
    PageWindow(const PageWindow&) = delete;
    PageWindow& operator=(const PageWindow&) = delete;

    // What the page offers for download once the game has ended: the recorded run, and why it
    // is not whole, if it is not.
    struct Recording {
        std::string text;
        std::string failure;
    };
    // Closes the recording when the game ends; set before start. Without it the page offers
    // nothing (a replay is playing).
    void setFinishRecording(std::function<Recording()> finish) {
        finishRecording_ = std::move(finish);
    }

    // Takes the keyboard and the touch pad, hands the page the list of keys and lays the page
    // out.
    void start();
    // A new run's game thread is ready: the page shows it from its start, as at the first.
    void startRun(WindowLink link);
    // Asked when the page's Play again is pressed on the ended page; set before start.
    void setPlayAgain(std::function<void()> playAgain) { playAgain_ = std::move(playAgain); }
    // Once per animation frame.
    void tick();

    // The page's key handler, with the key's text already in keyText(): true when the page
    // keeps the key from the browser.
    bool onKeyDown(int flags);
    // A key of the touch pad went down or up (0..6: 8, 2, 4, 6, Space, Pause, Display).
    void onPadKey(int key, bool down);
    // The page's visibility changed.
    void onVisibility(bool hidden);
    // The page covers the game (its list of keys, a message) or no longer does: the game holds
    // while it is covered.
    void onPageHold(bool held);
    // The page's own control that ends the game, as Ctrl+Break does.
    void end();
    // The ended page's Play again.
    void onPlayAgain();
    [[nodiscard]] std::uint64_t polls() const { return signal_->polls(); }
    [[nodiscard]] std::uint64_t keysDown() const { return link_->keys.keyDowns(); }
    // Where a replay being watched stands, for the page's bar, as one JSON object whose fields
    // the page's script reads (its writer names them: app/web), passed on from the replay's
    // thread on the page's.
    void showViewer(const std::string& status);
    // The replay bar's controls: a request of the table page::kBarRequests (with its time, for
    // a seek), Play/Pause, and the ended replay's Play again, which watches it from its start.
    void onBarRequest(int request, double ms);
    void onBarPause();
    void onBarAgain();

  private:
    void cycleDisplayMode() override;
    void endProgram() override;
    // `gesture`: inside a key handler or a touch, where the page may enter the browser's full
    // screen.
    void setMode(DisplayMode mode, bool gesture);
    void readPads();
    void layOut();
    void present();
    void applyHold();

    // The shared key path of one run, made anew for each; a replay's viewer keys go to its
    // requests.
    struct KeyPath {
        KeyPath(WindowLink link, KeyEffects& effects) : router(link.keys, link.control, effects) {
            router.setViewer(link.viewer);
        }
        KeyRouter router;
        HeldKeys held{router};
        PadMapping pads{held};
    };

    std::optional<WindowLink> link_;
    const PollSignal* signal_;
    std::function<Recording()> finishRecording_;
    std::function<void()> playAgain_;
    std::optional<KeyPath> path_;
    RgbaFrame rgba_;
    // KeyboardEvent.key, then .code, as the page's script writes them.
    std::array<char, 2 * page::kKeyTextSize> keyText_{};
    // Shown as the desktop's window until the game asks for full screen, which it does at once.
    DisplayMode mode_ = DisplayMode::Windowed;
    // A device with touch starts with square pixels, which leave room for the pad.
    bool touchFirst_ = false;
    bool padShown_ = false;
    int deviceWidth_ = 0;
    int deviceHeight_ = 0;
    double pixelRatio_ = 0;
    bool inGesture_ = false;
    bool ended_ = false;
    // A replay is watched: the page shows its bar.
    bool replaying_ = false;
    bool hidden_ = false;
    bool pageHolds_ = false;
    bool firstKeySeen_ = false;
};

}  // namespace racer
