#include "platform/web/PageWindow.h"

#include <emscripten/emscripten.h>

#include <chrono>
#include <cmath>
#include <string_view>

#include "platform/shared/KeyGuide.h"
#include "platform/web/BrowserKeys.h"
#include "platform/web/PageLayout.h"
#include "platform/web/PageProtocol.h"

// The page's script reads a layout as sixteen ints.
static_assert(sizeof(racer::PageLayout) == 16 * sizeof(int));

// The page's script (page-library.js).
extern "C" {
int racer_page_start(racer::PageWindow* window, char* keyText, const char* protocol);
int racer_page_pad_shown();
double racer_page_pixel_ratio();
int racer_page_device_width();
int racer_page_device_height();
void racer_page_place(const racer::PageLayout* layout, double ratio, int smoothed, int padShown);
void racer_page_read_pads(float* out, int most);
void racer_page_draw(const void* rgba, int bytes);
void racer_page_note_tick(double polls, int mode, int paused);
void racer_page_full_screen(int on);
void racer_page_show_ended(const char* recording, int size, const char* failure);
void racer_page_key_guide(const char* lines, const char* viewerLines);
void racer_page_viewer_bar(int shown);
void racer_page_viewer_status(const char* status);
void racer_page_run_started();
void racer_page_first_key();

// Called by the page's script for every key that goes down.
EMSCRIPTEN_KEEPALIVE int racer_page_key_down(racer::PageWindow* window, int flags) {
    return window->onKeyDown(flags) ? 1 : 0;
}

// The game thread's polls so far, for the page's tests.
EMSCRIPTEN_KEEPALIVE double racer_page_polls(const racer::PageWindow* window) {
    return static_cast<double>(window->polls());
}

// Every key that has gone down to the game so far, for the page's tests.
EMSCRIPTEN_KEEPALIVE double racer_page_keys_down(const racer::PageWindow* window) {
    return static_cast<double>(window->keysDown());
}

// Called by the page's script when a key of the touch pad goes down or up.
EMSCRIPTEN_KEEPALIVE void racer_page_pad_key(racer::PageWindow* window, int key, int down) {
    window->onPadKey(key, down != 0);
}

// Called by the page's script when it covers the game (its list of keys, a message) or no
// longer does.
EMSCRIPTEN_KEEPALIVE void racer_page_hold(racer::PageWindow* window, int held) {
    window->onPageHold(held != 0);
}

// Called by the page's script when the player ends the game with its own control.
EMSCRIPTEN_KEEPALIVE void racer_page_end(racer::PageWindow* window) {
    window->end();
}

// Called by the page's script when the ended page's Play again is pressed.
EMSCRIPTEN_KEEPALIVE void racer_page_play_again(racer::PageWindow* window) {
    window->onPlayAgain();
}

// Called by the page's script for a request of a replay's bar (page::kBarRequests), its
// Play/Pause, and the ended replay's Play again.
EMSCRIPTEN_KEEPALIVE void racer_page_bar_request(racer::PageWindow* window, int request,
                                                 double ms) {
    window->onBarRequest(request, ms);
}
EMSCRIPTEN_KEEPALIVE void racer_page_bar_pause(racer::PageWindow* window) {
    window->onBarPause();
}
EMSCRIPTEN_KEEPALIVE void racer_page_bar_again(racer::PageWindow* window) {
    window->onBarAgain();
}

// Called by the page's script when the page is hidden or shown, and once at the start.
EMSCRIPTEN_KEEPALIVE void racer_page_visibility(racer::PageWindow* window, int hidden) {
    window->onVisibility(hidden != 0);
}
}

namespace racer {

namespace {

// The touch pad's keys' numbers for the held keys come after the game pads'.
constexpr int kFirstTouchControl = 1000;

HeldKeys::Clock::time_point now() {
    return HeldKeys::Clock::now();
}

}  // namespace

PageWindow::PageWindow(WindowLink link, const PollSignal& signal)
    : link_(link), signal_(&signal), replaying_(link.viewer != nullptr) {
    path_.emplace(*link_, static_cast<KeyEffects&>(*this));
}

void PageWindow::start() {
    racer_page_key_guide(keyGuideLines().c_str(), viewerKeyGuideLines().c_str());
    const std::string protocol = page::protocolJson();
    touchFirst_ = racer_page_start(this, keyText_.data(), protocol.c_str()) != 0;
    racer_page_viewer_bar(replaying_ ? 1 : 0);
    layOut();
}

void PageWindow::startRun(WindowLink link) {
    link_.emplace(link);
    path_.reset();
    path_.emplace(*link_, static_cast<KeyEffects&>(*this));
    ended_ = false;
    replaying_ = link.viewer != nullptr;
    mode_ = DisplayMode::Windowed;
    applyHold();
    racer_page_run_started();
    racer_page_viewer_bar(replaying_ ? 1 : 0);
    layOut();
}

void PageWindow::tick() {
    if (!ended_) {
        if (link_->control.takeFullScreenRequest()) {
            setMode(touchFirst_ ? DisplayMode::SquarePixels : DisplayMode::Stretched, false);
        }
        if (racer_page_device_width() != deviceWidth_ ||
            racer_page_device_height() != deviceHeight_ ||
            racer_page_pixel_ratio() != pixelRatio_ || (racer_page_pad_shown() != 0) != padShown_) {
            layOut();
        }
        readPads();
        path_->held.tick(now());
        present();
        // The first key of any kind, a game pad's too, sends the page's keys line away.
        if (!firstKeySeen_ && link_->keys.keyDowns() > 0) {
            firstKeySeen_ = true;
            racer_page_first_key();
        }
    }
    // Still counted once ended, so that the page's tests can see the game thread stand still.
    racer_page_note_tick(static_cast<double>(signal_->polls()), static_cast<int>(mode_),
                         !ended_ && link_->control.paused() ? 1 : 0);
}

// The canvas keeps what was put on it: only a frame the game has finished since is drawn.
void PageWindow::present() {
    if (!link_->frames.fresh()) {
        return;
    }
    const auto& rgba = rgba_.convert(link_->frames.latest());
    racer_page_draw(rgba.data(), static_cast<int>(rgba.size() * sizeof(std::uint32_t)));
}

bool PageWindow::onKeyDown(int flags) {
    if (ended_) {
        return false;
    }
    const auto text = [this](std::size_t at) {
        const char* start = keyText_.data() + at;
        return std::string_view(start, std::string_view(start, page::kKeyTextSize).find('\0'));
    };
    const KeyDown down = keyDownFromBrowser({.key = text(0),
                                             .code = text(page::kKeyTextSize),
                                             .numpad = (flags & page::kNumpad) != 0,
                                             .ctrl = (flags & page::kCtrl) != 0,
                                             .alt = (flags & page::kAlt) != 0,
                                             .shift = (flags & page::kShift) != 0,
                                             .meta = (flags & page::kMeta) != 0,
                                             .altGraph = (flags & page::kAltGraph) != 0,
                                             .capsLock = (flags & page::kCapsLock) != 0,
                                             .numLock = (flags & page::kNumLock) != 0});
    inGesture_ = true;
    const KeyKind kind = path_->router.press(down);
    inGesture_ = false;
    return keptFromBrowser(down, kind);
}

void PageWindow::onPadKey(int key, bool down) {
    if (ended_ || key < 0 || key >= static_cast<int>(page::kTouchKeys.size())) {
        return;
    }
    const page::TouchKey& touched = page::kTouchKeys[static_cast<std::size_t>(key)];
    const int control = kFirstTouchControl + key;
    if (down) {
        inGesture_ = true;
        if (touched.display) {
            // The display action itself, through the key path's effects, once per touch.
            cycleDisplayMode();
        } else {
            path_->held.press(control, touched.key, true, now());
        }
        inGesture_ = false;
    } else {
        path_->held.release(control);
    }
}

// The pads in the browser's standard layout, read once per animation frame; a pad plugged in
// meanwhile works at once.
void PageWindow::readPads() {
    std::array<float, PadMapping::kMostPads * page::kPadNumbers> numbers{};
    racer_page_read_pads(numbers.data(), PadMapping::kMostPads);
    for (int pad = 0; pad < PadMapping::kMostPads; ++pad) {
        const float* at = numbers.data() + pad * page::kPadNumbers;
        if (at[page::kPadPresent] == 0) {
            path_->pads.unplug(pad);
            continue;
        }
        PadState state;
        for (std::size_t i = 0; i < page::kPadButtonSlots.size(); ++i) {
            state.set(page::kPadButtonSlots[i].button, at[page::kPadFirstButton + i] != 0);
        }
        state.stickX = at[page::kPadStickX];
        state.stickY = at[page::kPadStickY];
        path_->pads.update(pad, state, now());
    }
}

// While the page is hidden nobody can see the game: it holds as by Pause, and goes on by itself
// once the page is shown (see docs/faithfulness.md).
void PageWindow::onVisibility(bool hidden) {
    hidden_ = hidden;
    applyHold();
}

// The list of keys or a message covers the page's attention, if not the picture: the game holds
// as while the page is hidden, and goes on when they close.
void PageWindow::onPageHold(bool held) {
    pageHolds_ = held;
    applyHold();
}

void PageWindow::end() {
    if (!ended_) {
        endProgram();
    }
}

// An ended run's control may be gone already: the next run takes the hold at its start.
void PageWindow::applyHold() {
    if (!ended_) {
        link_->control.setUnseen(hidden_ || pageHolds_);
    }
}

void PageWindow::onPlayAgain() {
    if (ended_ && playAgain_) {
        playAgain_();
    }
}

void PageWindow::cycleDisplayMode() {
    setMode(nextDisplayMode(mode_), inGesture_);
}

// Ctrl+Break, or Alt+F4 where the browser lets it through. A page cannot end its process: the
// game thread stops for good at its next poll, and the page says that the game has ended.
void PageWindow::endProgram() {
    ended_ = true;
    link_->control.requestStop();
    if (finishRecording_) {
        const Recording recording = finishRecording_();
        racer_page_show_ended(recording.text.data(), static_cast<int>(recording.text.size()),
                              recording.failure.c_str());
    } else {
        racer_page_show_ended(nullptr, 0, "");
    }
}

void PageWindow::showViewer(const std::string& status) {
    if (ended_ || !replaying_) {
        return;
    }
    racer_page_viewer_status(status.c_str());
}

void PageWindow::onBarRequest(int request, double ms) {
    if (ended_ || request < 0 || request >= static_cast<int>(page::kBarRequests.size())) {
        return;
    }
    path_->router.request(
        {page::kBarRequests[static_cast<std::size_t>(request)].kind, std::llround(ms)});
}

void PageWindow::onBarPause() {
    if (!ended_) {
        path_->router.togglePause();
    }
}

// The replay from its start, playing, as when it was opened.
void PageWindow::onBarAgain() {
    if (ended_) {
        return;
    }
    path_->router.request({ViewerRequest::Kind::Start});
    if (path_->router.paused()) {
        path_->router.togglePause();
    }
}

void PageWindow::setMode(DisplayMode mode, bool gesture) {
    // A full-screen mode chosen by the player takes the browser to full screen too (the game's
    // own request at start-up comes without a gesture, so its picture fills the page only).
    if (gesture) {
        racer_page_full_screen(isFullScreen(mode) ? 1 : 0);
    }
    mode_ = mode;
    layOut();
}

// In device pixels, so that the picture lands on whole device pixels at any pixel ratio (see
// PageLayout).
void PageWindow::layOut() {
    deviceWidth_ = racer_page_device_width();
    deviceHeight_ = racer_page_device_height();
    pixelRatio_ = racer_page_pixel_ratio();
    padShown_ = racer_page_pad_shown() != 0;
    const PageLayout layout = layOutPage(mode_, deviceWidth_, deviceHeight_, pixelRatio_, padShown_,
                                         replaying_ && !ended_);
    racer_page_place(&layout, pixelRatio_, isSmoothed(mode_) ? 1 : 0, padShown_ ? 1 : 0);
}

}  // namespace racer
