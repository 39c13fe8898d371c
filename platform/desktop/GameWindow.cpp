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
#include <string>
#include <string_view>
#include <utility>

#include "platform/desktop/KeyWatch.h"
#include "platform/desktop/PadWatch.h"
#include "platform/desktop/Presenter.h"
#include "platform/shared/DisplayMode.h"
#include "platform/shared/KeyRouter.h"
#include "platform/shared/ThreadedPlatform.h"

// Last: Xlib defines macros such as None that the game's own headers use as names.
#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace racer {

namespace {

using SteadyClock = std::chrono::steady_clock;
// The most often the window presents: 60 times a second.
constexpr auto kFrameInterval = std::chrono::duration_cast<SteadyClock::duration>(
    std::chrono::duration<std::int64_t, std::ratio<1, 60>>(1));
// The longest a change of the window waits for the server's word that the last one is done.
constexpr auto kLongestReshape = std::chrono::milliseconds(500);

// Ends the process at once, after the beforeExit hook (defined below, with the window it asks).
[[noreturn]] void endProcess(int exitCode = 0);

// The X server went away or the connection to it broke. Xlib's own handler would call exit(),
// whose clean-up closes the window and so runs the close callback with its exit code 0.
[[noreturn]] int onDisplayLost(Display*) {
    constexpr std::string_view kMessage =
        "The display was lost: the connection to the X server broke.\n";
    [[maybe_unused]] const auto written = write(STDERR_FILENO, kMessage.data(), kMessage.size());
    endProcess(1);
}

int onXError(Display* display, XErrorEvent* error);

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

class GameWindow final : private KeyEffects {
  public:
    GameWindow(WindowLink link, const std::array<std::uint32_t, 256>& paletteRgba,
               const std::string& windowClass, WindowHooks hooks)
        : link_(link), hooks_(std::move(hooks)), keys_(link.keys, link.control, *this) {
        keys_.setViewer(link.viewer);
        // From here on an ending (an X error, a lost display) runs the beforeExit hook.
        theWindow = this;
        glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE);
        glutInitWindowSize(kWindowedWidth, kWindowedHeight);
        // Without this the toolkit places the window at (-1,-1), and full screen without a
        // window manager would then leave the top row and left column uncovered.
        glutInitWindowPosition(0, 0);
        glutCreateWindow("Untitled");
        // Needs the window's context to be current, which glutCreateWindow made it.
        xWindow_ = glXGetCurrentDrawable();
        display_ = glXGetCurrentDisplay();
        nameWindow(windowClass);
        // The toolkit shows the window at once: the keys are watched before anything else, so
        // that a key typed as the window appears is not lost.
        watch_ = std::make_unique<KeyWatch>();
        if (const GLenum status = glewInit(); status != GLEW_OK) {
            std::fprintf(stderr, "Cannot load OpenGL: %s\n",
                         reinterpret_cast<const char*>(glewGetErrorString(status)));
            endProcess(1);
        }
        presenter_.emplace(paletteRgba);
        pads_ = std::make_unique<PadWatch>(keys_);
        link_.control.setWindowWaker(wakeup_);
    }

    // The toolkit asks for a picture when the window is mapped or exposed.
    void onDisplay() { redraw_ = true; }

    void onReshape(int width, int height) {
        width_ = width;
        height_ = height;
        redraw_ = true;
        // The server has carried out the last change of the window.
        awaitingReshape_ = false;
    }

    // Sleeps until something happens: an X event on either connection, a frame from the game, a
    // request of the game, the time for a waiting frame. The screen is drawn only when there is
    // something new to show.
    [[noreturn]] void run() {
        for (;;) {
            // Carries out the work posted to the toolkit in the last pass.
            glutMainLoopEvent();
            toolkitWork_ = false;
            if (awaitingReshape_ && SteadyClock::now() >= reshapeDeadline_) {
                awaitingReshape_ = false;
            }
            postWindowChange();
            readKeys();
            pads_->update(SteadyClock::now());
            if (link_.control.takeFullScreenRequest()) {
                setMode(DisplayMode::Stretched);
            }
            if (link_.caption != nullptr) {
                if (const auto caption = link_.caption->takeChange()) {
                    glutSetWindowTitle(caption->c_str());
                }
            }
            const auto now = SteadyClock::now();
            if (redraw_ || (link_.frames.fresh() && now >= lastPresent_ + kFrameInterval)) {
                present(now);
            }
            sleep();
        }
    }

    [[nodiscard]] XID xWindow() const { return xWindow_; }

    // What a window manager or a dock matches the window by: its class, and the process it
    // belongs to. The toolkit sets neither; they go out right after the window is made, before
    // anything else is asked of the server.
    void nameWindow(const std::string& windowClass) const {
        std::string name = windowClass;
        std::string className = windowClass;
        XClassHint hint{name.data(), className.data()};
        XSetClassHint(display_, xWindow_, &hint);
        const auto pid = static_cast<unsigned long>(getpid());
        XChangeProperty(display_, xWindow_, XInternAtom(display_, "_NET_WM_PID", False),
                        XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
    }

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

    void sleep() {
        // Requests such as full screen must reach the server before the thread sleeps.
        XFlush(display_);
        if (toolkitWork_) {
            // The toolkit carries out its own posted work (full screen, resizing) in its
            // next pass.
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
        if (awaitingReshape_) {
            until = std::min(until.value_or(reshapeDeadline_), reshapeDeadline_);
        }
        if (wakeup_.descriptor() < 0) {
            until = std::min(until.value_or(now + kFrameInterval), now + kFrameInterval);
        }
        // The pads give nothing to wait on: they are read, and held controls repeat, on time.
        if (const auto padsDue = pads_->nextWake()) {
            until = std::min(until.value_or(*padsDue), *padsDue);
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

    // Every key goes down here, in the order the X server saw them; the window's destruction and
    // its being unmapped are seen here too.
    void readKeys() {
        for (const KeyDown& down : watch_->drain()) {
            if (keys_.press(down) == KeyKind::Game && hooks_.afterKey) {
                hooks_.afterKey();
            }
        }
        if (watch_->windowGone()) {
            // Destroyed by another program: the game ends as when the window is closed.
            endProgram();
        }
        // Minimised: nobody can see the game, so it holds until the window is shown again (see
        // docs/faithfulness.md).
        if (watch_->windowUnmapped() != link_.control.unseen()) {
            link_.control.setUnseen(watch_->windowUnmapped());
        }
    }

    void cycleDisplayMode() override { setMode(nextDisplayMode(mode_)); }
    [[noreturn]] void endProgram() override { endProcess(); }

    void setMode(DisplayMode mode) {
        mode_ = mode;
        redraw_ = true;
        postWindowChange();
    }

    // Asks the toolkit for the window that the display mode wants, once the server has carried
    // out the last such request (or given no sign for a while): the toolkit decides a request by
    // the window's state before the last one, so Alt+Enter pressed quickly into the window mode
    // and out of it would otherwise leave the window in the wrong state.
    void postWindowChange() {
        const bool wantFullScreen = isFullScreen(mode_);
        if (toolkitWork_ || awaitingReshape_ || wantFullScreen == fullScreen_) {
            return;
        }
        if (wantFullScreen) {
            glutFullScreen();
        } else {
            // Leaves full screen first.
            glutReshapeWindow(kWindowedWidth, kWindowedHeight);
        }
        fullScreen_ = wantFullScreen;
        toolkitWork_ = true;
        awaitingReshape_ = true;
        reshapeDeadline_ = SteadyClock::now() + kLongestReshape;
    }

    WindowLink link_;
    WindowHooks hooks_;
    std::optional<Presenter> presenter_;
    std::unique_ptr<KeyWatch> watch_;
    KeyRouter keys_;
    std::unique_ptr<PadWatch> pads_;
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
    bool awaitingReshape_ = false;
    SteadyClock::time_point reshapeDeadline_;
    bool shownGameFrame_ = false;
    SteadyClock::time_point lastPresent_;
};

// The program ends here at once, not by a stop that the game thread honours: the toolkit's main
// loop never returns to its caller, so nothing could wait for the game thread to end. exit()
// would run static destructors while the game thread still runs; the game keeps nothing that
// needs saving or flushing, and what an observer keeps (a recording) it closes in the hook.
void endProcess(int exitCode) {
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
        endProcess();
    }
    std::array<char, 160> text{};
    XGetErrorText(display, error->error_code, text.data(), static_cast<int>(text.size()));
    std::fprintf(stderr, "X error: %s (request %d.%d, resource 0x%lx)\n", text.data(),
                 error->request_code, error->minor_code, error->resourceid);
    endProcess(1);
}

}  // namespace

void initWindowSystem(int& argc, char** argv) {
    // Process-wide: they cover the toolkit's connection and the key watch's alike.
    XSetIOErrorHandler(onDisplayLost);
    XSetErrorHandler(onXError);
    glutInit(&argc, argv);
}

void runWindow(WindowLink link, const std::array<std::uint32_t, 256>& paletteRgba,
               const std::string& windowClass, WindowHooks hooks) {
    if (hooks.beforeOpen) {
        hooks.beforeOpen();
    }
    // Never destroyed: this function does not return, the process ends inside it.
    const auto window =
        std::make_unique<GameWindow>(link, paletteRgba, windowClass, std::move(hooks));
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_GLUTMAINLOOP_RETURNS);
    glutDisplayFunc([] { theWindow->onDisplay(); });
    glutReshapeFunc([](int width, int height) { theWindow->onReshape(width, height); });
    // No key callbacks: the toolkit misses keys the game needs, so every key is read from the
    // key watch's connection, in order (see KeyWatch).
    // The window manager's close button, and Alt+F4 where a window manager turns it into a
    // close request.
    glutCloseFunc([] { endProcess(); });
    window->run();
}

}  // namespace racer
