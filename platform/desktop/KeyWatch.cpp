#include "platform/desktop/KeyWatch.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <array>

#include "platform/desktop/XKeyMap.h"

namespace racer {

namespace {

// The key's symbol with every modifier but Ctrl applied, or Break when Ctrl made Pause Break.
KeySym symbolOf(XKeyEvent& event) {
    std::array<char, 8> text{};
    KeySym withCtrl = NoSymbol;
    XLookupString(&event, text.data(), static_cast<int>(text.size()), &withCtrl, nullptr);
    if (withCtrl == XK_Break) {
        return withCtrl;
    }
    XKeyEvent withoutCtrl = event;
    withoutCtrl.state &= ~static_cast<unsigned int>(ControlMask);
    KeySym symbol = NoSymbol;
    XLookupString(&withoutCtrl, text.data(), static_cast<int>(text.size()), &symbol, nullptr);
    return symbol;
}

}  // namespace

struct KeyWatch::Impl {
    Display* display = nullptr;
    Window window = 0;
    bool gone = false;
    bool unmapped = false;
    std::vector<KeyDown> presses;
};

KeyWatch::KeyWatch() : impl_(std::make_unique<Impl>()) {
    Display* toolkitDisplay = glXGetCurrentDisplay();
    const GLXDrawable window = glXGetCurrentDrawable();
    if (toolkitDisplay == nullptr || window == 0) {
        return;
    }
    // The same display name as the toolkit's, which honours a -display option on the command
    // line. Selecting on the toolkit's own connection would replace its event mask.
    impl_->display = XOpenDisplay(XDisplayString(toolkitDisplay));
    if (impl_->display == nullptr) {
        return;
    }
    impl_->window = window;
    XSelectInput(impl_->display, window, KeyPressMask | StructureNotifyMask);
    XFlush(impl_->display);
}

KeyWatch::~KeyWatch() {
    if (impl_->display != nullptr) {
        XCloseDisplay(impl_->display);
    }
}

bool KeyWatch::windowGone() const {
    return impl_->gone;
}

bool KeyWatch::windowUnmapped() const {
    return impl_->unmapped;
}

int KeyWatch::descriptor() const {
    return impl_->display != nullptr ? ConnectionNumber(impl_->display) : -1;
}

bool KeyWatch::hasQueued() const {
    return impl_->display != nullptr && XEventsQueued(impl_->display, QueuedAlready) > 0;
}

const std::vector<KeyDown>& KeyWatch::drain() {
    impl_->presses.clear();
    Display* display = impl_->display;
    if (display == nullptr) {
        return impl_->presses;
    }
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == DestroyNotify && event.xdestroywindow.window == impl_->window) {
            impl_->gone = true;
            continue;
        }
        if (event.type == UnmapNotify && event.xunmap.window == impl_->window) {
            impl_->unmapped = true;
            continue;
        }
        if (event.type == MapNotify && event.xmap.window == impl_->window) {
            impl_->unmapped = false;
            continue;
        }
        // Only presses: some senders of synthetic keys add a release before each press, and a
        // held key repeats as a release and a press.
        if (event.type != KeyPress) {
            continue;
        }
        impl_->presses.push_back(keyDownFromX(symbolOf(event.xkey), event.xkey.state));
    }
    return impl_->presses;
}

}  // namespace racer
