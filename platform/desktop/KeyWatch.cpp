#include "platform/desktop/KeyWatch.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>

namespace racer {

namespace {

// The keysyms that the toolkit turns into special-key callbacks although they give no
// character; the pause gate pairs every press the toolkit reports, lone modifiers included.
constexpr std::array<KeySym, 41> kToolkitSpecials = {
    XK_F1,        XK_F2,        XK_F3,       XK_F4,        XK_F5,       XK_F6,      XK_F7,
    XK_F8,        XK_F9,        XK_F10,      XK_F11,       XK_F12,      XK_Left,    XK_Up,
    XK_Right,     XK_Down,      XK_KP_Left,  XK_KP_Up,     XK_KP_Right, XK_KP_Down, XK_Prior,
    XK_KP_Prior,  XK_Next,      XK_KP_Next,  XK_Home,      XK_KP_Home,  XK_End,     XK_KP_End,
    XK_Insert,    XK_KP_Insert, XK_KP_Begin, XK_KP_Delete, XK_Num_Lock, XK_Shift_L, XK_Shift_R,
    XK_Control_L, XK_Control_R, XK_Alt_L,    XK_Alt_R,     XK_Super_L,  XK_Super_R,
};

bool reachesToolkit(KeySym sym, int length) {
    return length > 0 || std::find(kToolkitSpecials.begin(), kToolkitSpecials.end(), sym) !=
                             kToolkitSpecials.end();
}

// As the toolkit reports them: Alt is Mod1, Enter is the character 13 whichever key gave it.
bool isProgramKey(KeySym sym, unsigned int state, int length, char first) {
    const bool alt = (state & Mod1Mask) != 0;
    return alt && (sym == XK_F4 || (length > 0 && first == '\r'));
}

}  // namespace

struct KeyWatch::Impl {
    Display* display = nullptr;
    Window window = 0;
    KeyCode pauseKeycode = 0;
    bool gone = false;
    std::vector<Press> presses;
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
    impl_->pauseKeycode = XKeysymToKeycode(impl_->display, XK_Pause);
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

int KeyWatch::descriptor() const {
    return impl_->display != nullptr ? ConnectionNumber(impl_->display) : -1;
}

bool KeyWatch::hasQueued() const {
    return impl_->display != nullptr && XEventsQueued(impl_->display, QueuedAlready) > 0;
}

const std::vector<KeyWatch::Press>& KeyWatch::drain() {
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
        // Only presses: some senders of synthetic keys add a release before each press.
        if (event.type != KeyPress) {
            continue;
        }
        std::array<char, 8> text{};
        KeySym sym = NoSymbol;
        const int length =
            XLookupString(&event.xkey, text.data(), static_cast<int>(text.size()), &sym, nullptr);
        const bool ctrl = (event.xkey.state & ControlMask) != 0;
        Press press;
        // With Ctrl the Pause key is Break in the standard keymaps; the keycode test covers
        // keymaps that have no Break level.
        if (sym == XK_Break ||
            (ctrl && impl_->pauseKeycode != 0 && event.xkey.keycode == impl_->pauseKeycode)) {
            press.kind = Press::Kind::CtrlBreak;
        } else if (sym == XK_Pause) {
            press.kind = Press::Kind::Pause;
        } else {
            if (IsModifierKey(sym)) {
                press.key = PauseGate::Key::Modifier;
            } else if (isProgramKey(sym, event.xkey.state, length, text[0])) {
                press.key = PauseGate::Key::Program;
            }
            press.reachesWindow = reachesToolkit(sym, length);
        }
        impl_->presses.push_back(press);
    }
    return impl_->presses;
}

}  // namespace racer
