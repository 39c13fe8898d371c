#include "platform/web/PageWindow.h"

#include <emscripten/emscripten.h>

#include <string_view>

#include "platform/web/BrowserKeys.h"

// The page's script (page-library.js).
extern "C" {
void racer_page_start(racer::PageWindow* window, char* keyText);
int racer_page_width();
int racer_page_height();
void racer_page_place_canvas(int x, int y, int width, int height, int smoothed);
void racer_page_draw(const void* rgba, int bytes);
void racer_page_note_tick(double polls, int mode, int paused);
void racer_page_full_screen(int on);
void racer_page_show_ended();

// Called by the page's script for every key that goes down.
EMSCRIPTEN_KEEPALIVE int racer_page_key_down(racer::PageWindow* window, int flags) {
    return window->onKeyDown(flags) ? 1 : 0;
}

// The game thread's polls so far, for the page's tests.
EMSCRIPTEN_KEEPALIVE double racer_page_polls(const racer::PageWindow* window) {
    return static_cast<double>(window->polls());
}

// Called by the page's script when the page is hidden or shown, and once at the start.
EMSCRIPTEN_KEEPALIVE void racer_page_visibility(racer::PageWindow* window, int hidden) {
    window->onVisibility(hidden != 0);
}
}

namespace racer {

namespace {

// The bits of the page script's key flags.
constexpr int kCtrl = 1;
constexpr int kAlt = 2;
constexpr int kShift = 4;
constexpr int kMeta = 8;
constexpr int kAltGraph = 16;
constexpr int kCapsLock = 32;
constexpr int kNumLock = 64;
constexpr int kNumpad = 128;

constexpr std::size_t kKeyTextSize = 32;

}  // namespace

PageWindow::PageWindow(WindowLink link, const PollSignal& signal)
    : link_(link), signal_(&signal), keys_(link, *this) {}

void PageWindow::start() {
    racer_page_start(this, keyText_.data());
    layOut();
}

void PageWindow::tick() {
    if (!ended_) {
        if (link_.control.takeFullScreenRequest()) {
            setMode(DisplayMode::Stretched, false);
        }
        if (racer_page_width() != pageWidth_ || racer_page_height() != pageHeight_) {
            layOut();
        }
        present();
    }
    // Still counted once ended, so that the page's tests can see the game thread stand still.
    racer_page_note_tick(static_cast<double>(signal_->polls()), static_cast<int>(mode_),
                         !ended_ && link_.control.paused() ? 1 : 0);
}

// The canvas keeps what was put on it: only a frame the game has finished since is drawn.
void PageWindow::present() {
    if (!link_.frames.fresh()) {
        return;
    }
    const auto& rgba = rgba_.convert(link_.frames.latest());
    racer_page_draw(rgba.data(), static_cast<int>(rgba.size() * sizeof(std::uint32_t)));
}

bool PageWindow::onKeyDown(int flags) {
    if (ended_) {
        return false;
    }
    const auto text = [this](std::size_t at) {
        const char* start = keyText_.data() + at;
        return std::string_view(start, std::string_view(start, kKeyTextSize).find('\0'));
    };
    const KeyDown down = keyDownFromBrowser({.key = text(0),
                                             .code = text(kKeyTextSize),
                                             .numpad = (flags & kNumpad) != 0,
                                             .ctrl = (flags & kCtrl) != 0,
                                             .alt = (flags & kAlt) != 0,
                                             .shift = (flags & kShift) != 0,
                                             .meta = (flags & kMeta) != 0,
                                             .altGraph = (flags & kAltGraph) != 0,
                                             .capsLock = (flags & kCapsLock) != 0,
                                             .numLock = (flags & kNumLock) != 0});
    inKeyHandler_ = true;
    const KeyKind kind = keys_.press(down);
    inKeyHandler_ = false;
    return keptFromBrowser(down, kind);
}

// While the page is hidden nobody can see the game: it holds as by Pause, and goes on by itself
// once the page is shown (see docs/faithfulness.md).
void PageWindow::onVisibility(bool hidden) {
    link_.control.setUnseen(hidden && !ended_);
}

void PageWindow::cycleDisplayMode() {
    setMode(nextDisplayMode(mode_), inKeyHandler_);
}

// Ctrl+Break, or Alt+F4 where the browser lets it through. A page cannot end its process: the
// game thread stops for good at its next poll, and the page says that the game has ended.
void PageWindow::endProgram() {
    ended_ = true;
    link_.control.requestStop();
    racer_page_show_ended();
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

// The full-screen modes fill the page; the windowed one is the desktop's 640x400 window,
// centred on the page's black.
void PageWindow::layOut() {
    pageWidth_ = racer_page_width();
    pageHeight_ = racer_page_height();
    Viewport place;
    if (mode_ == DisplayMode::Windowed) {
        place = pictureViewport(mode_, kWindowedWidth, kWindowedHeight);
        place.x += (pageWidth_ - kWindowedWidth) / 2;
        place.y += (pageHeight_ - kWindowedHeight) / 2;
    } else {
        place = pictureViewport(mode_, pageWidth_, pageHeight_);
    }
    racer_page_place_canvas(place.x, place.y, place.width, place.height, isSmoothed(mode_) ? 1 : 0);
}

}  // namespace racer
