#include "platform/web/PageWindow.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/shared/KeyTranslation.h"
#include "platform/shared/Palette.h"
#include "platform/web/BrowserKeys.h"

namespace racer {

namespace {

// The bodies are JavaScript, which the formatter would break.
// clang-format off
// The page's script keeps what it shows and counts in globalThis.racer (set up by the page),
// where the page's tests and figures read it.

EM_JS(int, pageWidth, (), { return document.documentElement.clientWidth; });
EM_JS(int, pageHeight, (), { return document.documentElement.clientHeight; });

EM_JS(void, placeCanvas, (int x, int y, int width, int height, int smoothed), {
    const style = globalThis.racer.canvas.style;
    style.left = x + "px";
    style.top = y + "px";
    style.width = width + "px";
    style.height = height + "px";
    style.imageRendering = smoothed ? "auto" : "pixelated";
});

EM_JS(void, drawOnCanvas, (const void* rgba, int bytes), {
    const racer = globalThis.racer;
    racer.image.data.set(HEAPU8.subarray(rgba, rgba + bytes));
    racer.context.putImageData(racer.image, 0, 0);
    racer.changes++;
    racer.lastChangeAt = performance.now();
    // A pixel that someone waits for: its first showing is timed.
    const watch = racer.watch;
    if (watch && watch.seenAt === null) {
        const at = rgba + watch.offset * 4;
        if (HEAPU8[at] === watch.rgb[0] && HEAPU8[at + 1] === watch.rgb[1] &&
            HEAPU8[at + 2] === watch.rgb[2]) {
            watch.seenAt = racer.lastChangeAt;
        }
    }
});

EM_JS(void, noteTick, (double polls, int mode, int paused), {
    const racer = globalThis.racer;
    racer.frames++;
    racer.polls = polls;
    racer.mode = mode;
    racer.paused = paused !== 0;
});

EM_JS(void, noteKey, (), {
    globalThis.racer.keys++;
    globalThis.racer.lastKeyAt = performance.now();
});

// Only inside a key handler: browsers let a page enter full screen after a user's gesture.
EM_JS(void, browserFullScreen, (int on), {
    const page = document.documentElement;
    if (on) {
        if (!document.fullscreenElement && page.requestFullscreen) {
            page.requestFullscreen().catch(function(){});
        }
    } else if (document.fullscreenElement) {
        document.exitFullscreen().catch(function(){});
    }
});

EM_JS(void, showEnded, (), {
    const racer = globalThis.racer;
    racer.ended = true;
    racer.canvas.hidden = true;
    document.getElementById("ended").hidden = false;
    if (document.fullscreenElement) {
        document.exitFullscreen().catch(function(){});
    }
});

// clang-format on

}  // namespace

PageWindow::PageWindow(WindowLink link, PollSignal& signal)
    : link_(link), signal_(&signal), palette_(paletteRgba()), rgba_(kFramePixels) {}

void PageWindow::start() {
    // The callback returns int in older Emscripten and bool in newer ones; EM_BOOL is either.
    emscripten_set_keydown_callback(
        "#screen", this, EM_TRUE,
        [](int, const EmscriptenKeyboardEvent* event, void* window) -> EM_BOOL {
            return static_cast<PageWindow*>(window)->onKeyDown(*event) ? EM_TRUE : EM_FALSE;
        });
    layOut();
}

void PageWindow::tick() {
    if (ended_) {
        // Still counted, so that the page can show the game thread standing still.
        noteTick(static_cast<double>(signal_->polls()), static_cast<int>(mode_), 0);
        return;
    }
    if (link_.control.takeFullScreenRequest()) {
        setMode(DisplayMode::Stretched, false);
    }
    gate_.tick();
    if (pageWidth() != pageWidth_ || pageHeight() != pageHeight_) {
        layOut();
    }
    present();
    noteTick(static_cast<double>(signal_->polls()), static_cast<int>(mode_),
             link_.control.paused() ? 1 : 0);
}

void PageWindow::present() {
    const FramePixels& frame = link_.frames.latest();
    // The canvas keeps what was put on it: only a changed frame is converted and drawn.
    if (shownOnce_ && frame == lastShown_) {
        return;
    }
    lastShown_ = frame;
    shownOnce_ = true;
    std::transform(frame.begin(), frame.end(), rgba_.begin(),
                   [this](std::uint8_t index) { return palette_[index]; });
    drawOnCanvas(rgba_.data(), static_cast<int>(rgba_.size() * sizeof(std::uint32_t)));
}

bool PageWindow::onKeyDown(const EmscriptenKeyboardEvent& event) {
    if (ended_) {
        return false;
    }
    noteKey();
    const PageKey key = readBrowserKey({.key = std::string_view(event.key),
                                        .code = std::string_view(event.code),
                                        .ctrl = event.ctrlKey != 0,
                                        .alt = event.altKey != 0,
                                        .shift = event.shiftKey != 0,
                                        .meta = event.metaKey != 0});

    switch (key.kind) {
        case PageKey::Kind::Break:
            endGame();
            return true;
        case PageKey::Kind::Pause:
            apply(gate_.watchedPause());
            return true;
        case PageKey::Kind::Game:
        case PageKey::Kind::Modifier:
        case PageKey::Kind::Other:
            break;
    }
    const TranslatedKey translated =
        key.event ? translateKey(*key.event) : TranslatedKey{KeyAction::KeyDownOnly, {}};
    // The program's own keys act at once, paused or not, and leave a pause as it is.
    const bool programKey =
        translated.action == KeyAction::CycleDisplayMode || translated.action == KeyAction::Quit;
    const PauseGate::Key gateKey = programKey                            ? PauseGate::Key::Program
                                   : key.kind == PageKey::Kind::Modifier ? PauseGate::Key::Modifier
                                                                         : PauseGate::Key::Game;
    // The page sees each press once, so it is the gate's window side alone.
    const PauseGate::Verdict verdict = gate_.windowKey(gateKey);
    apply(verdict.effect);
    if (!verdict.handOn) {
        // The key that ends a pause is the game's, and goes no further.
        return key.kind != PageKey::Kind::Modifier && !key.browsersOwn;
    }
    switch (translated.action) {
        case KeyAction::Queue:
            link_.keys.push(translated.key);
            signal_->ring();
            return !key.browsersOwn;
        case KeyAction::KeyDownOnly:
            link_.keys.noteKeyDown();
            signal_->ring();
            return false;
        case KeyAction::CycleDisplayMode:
            setMode(nextDisplayMode(mode_), true);
            return true;
        case KeyAction::Quit:
            // Alt+F4 closes the browser's window where the browser lets it through; the game
            // ends the same way if the page sees it.
            endGame();
            return false;
    }
    return false;
}

void PageWindow::apply(PauseGate::Effect effect) {
    if (effect == PauseGate::Effect::Pause) {
        link_.control.pause();
    } else if (effect == PauseGate::Effect::Resume) {
        link_.control.resume();
        signal_->ring();
    }
}

void PageWindow::setMode(DisplayMode mode, bool gesture) {
    // A full-screen mode chosen by the player takes the browser to full screen too (the game's
    // own request at start-up comes without a gesture, so its picture fills the page only).
    if (gesture) {
        browserFullScreen(isFullScreen(mode) ? 1 : 0);
    }
    mode_ = mode;
    layOut();
}

// The full-screen modes fill the page; the windowed one is the desktop's 640x400 window,
// centred on the page's black.
void PageWindow::layOut() {
    pageWidth_ = pageWidth();
    pageHeight_ = pageHeight();
    Viewport place;
    if (mode_ == DisplayMode::Windowed) {
        place = pictureViewport(mode_, kWindowedWidth, kWindowedHeight);
        place.x += (pageWidth_ - kWindowedWidth) / 2;
        place.y += (pageHeight_ - kWindowedHeight) / 2;
    } else {
        place = pictureViewport(mode_, pageWidth_, pageHeight_);
    }
    placeCanvas(place.x, place.y, place.width, place.height, isSmoothed(mode_) ? 1 : 0);
}

void PageWindow::endGame() {
    ended_ = true;
    link_.control.requestStop();
    signal_->ring();
    showEnded();
}

}  // namespace racer
