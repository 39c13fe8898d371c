#include "platform/desktop/GameWindow.h"

// GLEW must come before any other OpenGL header, the toolkit's included.
#include <GL/glew.h>
// (kept apart so that sorting cannot move it)
#include <GL/freeglut.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ratio>
#include <string_view>
#include <utility>

#include "platform/desktop/KeyWatch.h"
#include "platform/desktop/Presenter.h"
#include "platform/shared/DisplayMode.h"
#include "platform/shared/KeyTranslation.h"
#include "platform/shared/PauseGate.h"
#include "platform/shared/ThreadedPlatform.h"

// Last: Xlib defines macros such as None that the game's own headers use as names.
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace racer {

namespace {

using SteadyClock = std::chrono::steady_clock;
// The most often the window presents: 60 times a second. Unpaired key sightings age at the
// same rate.
constexpr auto kFrameInterval = std::chrono::duration_cast<SteadyClock::duration>(
    std::chrono::duration<std::int64_t, std::ratio<1, 60>>(1));

// Ends the process at once, after the beforeExit hook (defined below, with the window it asks).
[[noreturn]] void endProgram(int exitCode = 0);

// The X server went away or the connection to it broke. Xlib's own handler would call exit(),
// whose clean-up closes the window and so runs the close callback with its exit code 0.
[[noreturn]] int onDisplayLost(Display*) {
    constexpr std::string_view kMessage =
        "The display was lost: the connection to the X server broke.\n";
    [[maybe_unused]] const auto written = write(STDERR_FILENO, kMessage.data(), kMessage.size());
    endProgram(1);
}

int onXError(Display* display, XErrorEvent* error);

// The toolkit's special-key codes in the game's own terms; the key strings come from the
// translation table.
struct GlutSpecialKey {
    int glutKey;
    SpecialKey key;
};

constexpr std::array kGlutSpecialKeys{
    GlutSpecialKey{GLUT_KEY_F1, SpecialKey::F1},
    GlutSpecialKey{GLUT_KEY_F2, SpecialKey::F2},
    GlutSpecialKey{GLUT_KEY_F3, SpecialKey::F3},
    GlutSpecialKey{GLUT_KEY_F4, SpecialKey::F4},
    GlutSpecialKey{GLUT_KEY_F5, SpecialKey::F5},
    GlutSpecialKey{GLUT_KEY_F6, SpecialKey::F6},
    GlutSpecialKey{GLUT_KEY_F7, SpecialKey::F7},
    GlutSpecialKey{GLUT_KEY_F8, SpecialKey::F8},
    GlutSpecialKey{GLUT_KEY_F9, SpecialKey::F9},
    GlutSpecialKey{GLUT_KEY_F10, SpecialKey::F10},
    GlutSpecialKey{GLUT_KEY_F11, SpecialKey::F11},
    GlutSpecialKey{GLUT_KEY_F12, SpecialKey::F12},
    GlutSpecialKey{GLUT_KEY_UP, SpecialKey::Up},
    GlutSpecialKey{GLUT_KEY_DOWN, SpecialKey::Down},
    GlutSpecialKey{GLUT_KEY_LEFT, SpecialKey::Left},
    GlutSpecialKey{GLUT_KEY_RIGHT, SpecialKey::Right},
    GlutSpecialKey{GLUT_KEY_HOME, SpecialKey::Home},
    GlutSpecialKey{GLUT_KEY_END, SpecialKey::End},
    GlutSpecialKey{GLUT_KEY_PAGE_UP, SpecialKey::PageUp},
    GlutSpecialKey{GLUT_KEY_PAGE_DOWN, SpecialKey::PageDown},
    GlutSpecialKey{GLUT_KEY_INSERT, SpecialKey::Insert},
    GlutSpecialKey{GLUT_KEY_DELETE, SpecialKey::Delete},
    GlutSpecialKey{GLUT_KEY_BEGIN, SpecialKey::Begin},
    GlutSpecialKey{GLUT_KEY_NUM_LOCK, SpecialKey::NumLock},
    GlutSpecialKey{GLUT_KEY_SHIFT_L, SpecialKey::Shift},
    GlutSpecialKey{GLUT_KEY_SHIFT_R, SpecialKey::Shift},
    GlutSpecialKey{GLUT_KEY_CTRL_L, SpecialKey::Control},
    GlutSpecialKey{GLUT_KEY_CTRL_R, SpecialKey::Control},
    GlutSpecialKey{GLUT_KEY_ALT_L, SpecialKey::Alt},
    GlutSpecialKey{GLUT_KEY_ALT_R, SpecialKey::Alt},
    GlutSpecialKey{GLUT_KEY_SUPER_L, SpecialKey::Super},
    GlutSpecialKey{GLUT_KEY_SUPER_R, SpecialKey::Super},
};

std::optional<SpecialKey> specialKeyOf(int glutKey) {
    for (const GlutSpecialKey& entry : kGlutSpecialKeys) {
        if (entry.glutKey == glutKey) {
            return entry.key;
        }
    }
    return std::nullopt;
}

bool isLoneModifier(SpecialKey key) {
    return key == SpecialKey::Shift || key == SpecialKey::Control || key == SpecialKey::Alt ||
           key == SpecialKey::Super || key == SpecialKey::NumLock;
}

// Valid inside an input callback only.
KeyModifiers currentModifiers() {
    const int m = glutGetModifiers();
    return {.shift = (m & GLUT_ACTIVE_SHIFT) != 0,
            .ctrl = (m & GLUT_ACTIVE_CTRL) != 0,
            .alt = (m & GLUT_ACTIVE_ALT) != 0,
            .super = (m & GLUT_ACTIVE_SUPER) != 0};
}

// Lets the game thread wake the window thread out of its sleep: an event counter the window
// waits on beside its X connections. The game thread writes to it only while the window sleeps,
// so a frame published while the window is busy costs no system call.
class Wakeup final : public WindowWaker {
  public:
    Wakeup() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Wakeup() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;

    void wake() override {
        if (asleep_.load() && asleep_.exchange(false)) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = write(fd_, &one, sizeof one);
        }
    }
    // Window thread: before it looks one last time for news and then sleeps.
    void goingToSleep() { asleep_.store(true); }
    void awake() {
        asleep_.store(false);
        std::uint64_t count = 0;
        [[maybe_unused]] const auto wasRead = read(fd_, &count, sizeof count);
    }
    // -1 if the counter could not be made; the window then wakes at every frame interval.
    [[nodiscard]] int descriptor() const { return fd_; }

  private:
    int fd_;
    std::atomic<bool> asleep_{false};
};

class GameWindow;

// The toolkit's callbacks are plain functions without a user pointer; this is how they find the
// one window. Set once, as the window is made, and never changed.
GameWindow* theWindow = nullptr;

class GameWindow {
  public:
    GameWindow(WindowLink link, const std::array<std::uint32_t, 256>& paletteRgba,
               WindowHooks hooks)
        : link_(link), hooks_(std::move(hooks)) {
        // From here on an ending (an X error, a lost display) runs the beforeExit hook.
        theWindow = this;
        glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE);
        glutInitWindowSize(kWindowedWidth, kWindowedHeight);
        // Without this the toolkit places the window at (-1,-1), and full screen without a
        // window manager would then leave the top row and left column uncovered.
        glutInitWindowPosition(0, 0);
        glutCreateWindow("Untitled");
        if (const GLenum status = glewInit(); status != GLEW_OK) {
            std::fprintf(stderr, "Cannot load OpenGL: %s\n",
                         reinterpret_cast<const char*>(glewGetErrorString(status)));
            endProgram(1);
        }
        presenter_.emplace(paletteRgba);
        // Needs the window's context to be current, which glutCreateWindow made it.
        xWindow_ = glXGetCurrentDrawable();
        display_ = glXGetCurrentDisplay();
        watch_ = std::make_unique<KeyWatch>();
        link_.control.setWindowWaker(wakeup_);
    }

    // The toolkit asks for a picture when the window is mapped or exposed.
    void onDisplay() { redraw_ = true; }

    void onReshape(int width, int height) {
        width_ = width;
        height_ = height;
        redraw_ = true;
    }

    // Sleeps until something happens: an X event on either connection, a frame from the game, a
    // request of the game, the time for a waiting frame or for sightings to age. The screen is
    // drawn only when there is something new to show.
    [[noreturn]] void run() {
        for (;;) {
            glutMainLoopEvent();
            readWatch();
            if (link_.control.takeFullScreenRequest()) {
                setMode(DisplayMode::Stretched);
            }
            const auto now = SteadyClock::now();
            ageSightings(now);
            if (redraw_ || (link_.frames.fresh() && now >= lastPresent_ + kFrameInterval)) {
                present(now);
            }
            sleep();
        }
    }

    void onCharacter(unsigned char c) { onKey(KeyEvent::typed(c, currentModifiers()), false); }

    void onSpecial(int glutKey) {
        const KeyModifiers modifiers = currentModifiers();
        const auto key = specialKeyOf(glutKey);
        onKey(key ? std::optional(KeyEvent::pressed(*key, modifiers)) : std::nullopt,
              key && isLoneModifier(*key));
    }

    [[nodiscard]] XID xWindow() const { return xWindow_; }

    [[nodiscard]] int beforeExit(int exitCode) const {
        return hooks_.beforeExit ? hooks_.beforeExit(exitCode) : exitCode;
    }

  private:
    void present(SteadyClock::time_point now) {
        const bool gameFrame = link_.frames.fresh();
        presenter_->draw(link_.frames.latest(), mode_, width_, height_);
        glutSwapBuffers();
        lastPresent_ = now;
        redraw_ = false;
        if (hooks_.afterPresent) {
            hooks_.afterPresent();
        }
        if (gameFrame && !shownGameFrame_) {
            shownGameFrame_ = true;
            if (hooks_.afterFirstPicture) {
                hooks_.afterFirstPicture();
            }
        }
    }

    // A sighting waits a few frame intervals for its pair, counted from when it came. At most
    // one interval counts per pass, so a window thread that was held up does not expire them
    // all at once.
    void ageSightings(SteadyClock::time_point now) {
        if (!gate_.pairing()) {
            wasPairing_ = false;
            return;
        }
        if (!wasPairing_) {
            wasPairing_ = true;
            nextAgeing_ = now + kFrameInterval;
        } else if (now >= nextAgeing_) {
            gate_.tick();
            nextAgeing_ = now + kFrameInterval;
        }
    }

    void sleep() {
        // Requests such as full screen must reach the server before the thread sleeps.
        XFlush(display_);
        if (toolkitWork_) {
            // The toolkit carries out its own posted work (full screen, resizing) in its
            // next pass.
            toolkitWork_ = false;
            return;
        }
        // Events already read from a connection would not wake the wait.
        if (XEventsQueued(display_, QueuedAlready) > 0 || watch_->hasQueued()) {
            return;
        }
        wakeup_.goingToSleep();
        const auto now = SteadyClock::now();
        std::optional<SteadyClock::time_point> until;
        if (link_.frames.fresh()) {
            until = lastPresent_ + kFrameInterval;
        }
        if (link_.control.fullScreenRequested() || redraw_) {
            until = now;
        }
        if (gate_.pairing()) {
            until = std::min(until.value_or(nextAgeing_), nextAgeing_);
        }
        if (wakeup_.descriptor() < 0) {
            until = std::min(until.value_or(now + kFrameInterval), now + kFrameInterval);
        }
        std::array<pollfd, 3> waitOn = {{
            {ConnectionNumber(display_), POLLIN, 0},
            {watch_->descriptor(), POLLIN, 0},
            {wakeup_.descriptor(), POLLIN, 0},
        }};
        timespec timeout{};
        if (until) {
            const auto left = std::max(*until - now, SteadyClock::duration::zero());
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
            timeout.tv_sec = static_cast<time_t>(seconds.count());
            timeout.tv_nsec = static_cast<long>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count());
        }
        ppoll(waitOn.data(), waitOn.size(), until ? &timeout : nullptr, nullptr);
        wakeup_.awake();
    }

    // `event` is empty for a key the toolkit reports but the game has no name for; it still
    // goes down and still takes part in the pause.
    void onKey(const std::optional<KeyEvent>& event, bool isModifier) {
        // A Pause typed just before this key must take effect before it.
        readWatch();
        const TranslatedKey translated =
            event ? translateKey(*event) : TranslatedKey{KeyAction::KeyDownOnly, {}};
        const bool programKey = translated.action == KeyAction::CycleDisplayMode ||
                                translated.action == KeyAction::Quit;
        const PauseGate::Verdict verdict = gate_.windowKey(isModifier   ? PauseGate::Key::Modifier
                                                           : programKey ? PauseGate::Key::Program
                                                                        : PauseGate::Key::Game);
        apply(verdict.effect);
        if (!verdict.handOn) {
            return;
        }
        switch (translated.action) {
            case KeyAction::Queue:
                link_.keys.push(translated.key);
                if (hooks_.afterKey) {
                    hooks_.afterKey();
                }
                break;
            case KeyAction::KeyDownOnly:
                link_.keys.noteKeyDown();
                break;
            case KeyAction::CycleDisplayMode:
                setMode(nextDisplayMode(mode_));
                break;
            case KeyAction::Quit:
                endProgram();
        }
    }

    void readWatch() {
        for (const KeyWatch::Press& press : watch_->drain()) {
            switch (press.kind) {
                case KeyWatch::Press::Kind::CtrlBreak:
                    endProgram();
                case KeyWatch::Press::Kind::Pause:
                    apply(gate_.watchedPause());
                    break;
                case KeyWatch::Press::Kind::Other: {
                    const PauseGate::Effect effect =
                        gate_.watchedKey(press.key, press.reachesWindow);
                    apply(effect);
                    // A key the toolkit never reports still ends a wait, unless it ended or
                    // met a pause.
                    if (!press.reachesWindow && effect != PauseGate::Effect::Resume &&
                        !gate_.paused()) {
                        link_.keys.noteKeyDown();
                    }
                    break;
                }
            }
        }
        if (watch_->windowGone()) {
            // Destroyed by another program: the game ends as when the window is closed.
            endProgram();
        }
    }

    void apply(PauseGate::Effect effect) {
        if (effect == PauseGate::Effect::Pause) {
            link_.control.pause();
        } else if (effect == PauseGate::Effect::Resume) {
            link_.control.resume();
        }
    }

    void setMode(DisplayMode mode) {
        const bool wantFullScreen = isFullScreen(mode);
        if (wantFullScreen && !fullScreen_) {
            glutFullScreen();
        } else if (!wantFullScreen) {
            // Leaves full screen first if need be.
            glutReshapeWindow(kWindowedWidth, kWindowedHeight);
        }
        fullScreen_ = wantFullScreen;
        mode_ = mode;
        redraw_ = true;
        toolkitWork_ = true;
    }

    WindowLink link_;
    WindowHooks hooks_;
    std::optional<Presenter> presenter_;
    std::unique_ptr<KeyWatch> watch_;
    PauseGate gate_;
    // Shown windowed until the game asks for full screen, which it does at once.
    DisplayMode mode_ = DisplayMode::Windowed;
    bool fullScreen_ = false;
    int width_ = kWindowedWidth;
    int height_ = kWindowedHeight;
    XID xWindow_ = 0;
    Display* display_ = nullptr;
    Wakeup wakeup_;
    bool redraw_ = true;
    bool toolkitWork_ = false;
    bool shownGameFrame_ = false;
    SteadyClock::time_point lastPresent_;
    bool wasPairing_ = false;
    SteadyClock::time_point nextAgeing_;
};

// exit() would run static destructors while the game thread still runs; the game keeps nothing
// that needs saving or flushing, and what an observer keeps (a recording) it closes in the hook.
void endProgram(int exitCode) {
    if (theWindow != nullptr) {
        exitCode = theWindow->beforeExit(exitCode);
    }
    std::_Exit(exitCode);
}

// Xlib's own handler prints the error and calls exit(). An error about the game's window means
// another program has destroyed it, which ends the game as closing does; any other error is a
// fault of the program, reported before it fails.
int onXError(Display* display, XErrorEvent* error) {
    const bool aboutWindow = theWindow != nullptr && error->resourceid == theWindow->xWindow();
    if (aboutWindow && (error->error_code == BadWindow || error->error_code == BadDrawable)) {
        endProgram();
    }
    std::array<char, 160> text{};
    XGetErrorText(display, error->error_code, text.data(), static_cast<int>(text.size()));
    std::fprintf(stderr, "X error: %s (request %d.%d, resource 0x%lx)\n", text.data(),
                 error->request_code, error->minor_code, error->resourceid);
    endProgram(1);
}

}  // namespace

void initWindowSystem(int& argc, char** argv) {
    // Process-wide: they cover the toolkit's connection and the key watch's alike.
    XSetIOErrorHandler(onDisplayLost);
    XSetErrorHandler(onXError);
    glutInit(&argc, argv);
}

void runWindow(WindowLink link, const std::array<std::uint32_t, 256>& paletteRgba,
               WindowHooks hooks) {
    if (hooks.beforeOpen) {
        hooks.beforeOpen();
    }
    // Never destroyed: this function does not return, the process ends inside it.
    const auto window = std::make_unique<GameWindow>(link, paletteRgba, std::move(hooks));
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_GLUTMAINLOOP_RETURNS);
    glutDisplayFunc([] { theWindow->onDisplay(); });
    glutReshapeFunc([](int width, int height) { theWindow->onReshape(width, height); });
    glutKeyboardFunc([](unsigned char c, int, int) { theWindow->onCharacter(c); });
    glutSpecialFunc([](int key, int, int) { theWindow->onSpecial(key); });
    // The window manager's close button, and Alt+F4 where a window manager turns it into a
    // close request.
    glutCloseFunc([] { endProgram(); });
    window->run();
}

}  // namespace racer
