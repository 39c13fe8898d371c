/*
 * Starts child processes with captured output and drives an X display as a second client beside
 * the program under test. Process owns one child together with a temporary directory holding its
 * output files, and remembers the wait status once the child has been reaped. VirtualScreen runs
 * an X server as such a Process and learns its display name through a pipe; an XClient opened on
 * that name finds windows, reads their pixels and sends keys. X errors are counted in one
 * process-wide counter instead of ending the test, so calls on a vanished window come back empty
 * or false. Anything that takes time on the other side is polled with waitFor.
 */
#include "tests/app/XSession.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/app/Programs.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace racer::e2e {

namespace {

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::filesystem::path makeTempDirectory() {
    // mkdtemp replaces the X's in place, so the pattern has to be a writable string and holds the
    // real name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "racer-e2e-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary directory: " +
                                 std::string(std::strerror(errno)));
    }
    return pattern;
}

// Errors are expected now and then (a window that just went away); a test asks for the count.
int xErrors = 0;  // only touched on the test's own thread
// Xlib's default handler prints the error and exits the process. Returning from this one lets the
// failed call report its failure to the caller; Xlib ignores the value returned.
int countError(Display*, XErrorEvent*) {
    ++xErrors;
    return 0;
}

}  // namespace

// Tests the condition before the clock, so it is tried at least once even with a zero or negative
// timeout, and once more after the last sleep. With a timeout of 50 ms and a step of 20 ms the
// tries fall at about 0, 20, 40 and 60 ms, so the wait can overrun by a step plus the time the
// condition takes.
bool waitFor(const std::function<bool()>& done, Milliseconds timeout, Milliseconds step) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (done()) {
            return true;
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(step);
    }
}

// Process ----------------------------------------------------------------------------------

Process::Process(const Options& options) : directory_(makeTempDirectory()) {
    // The child gets this process's environment with the options laid over it. Variables named in
    // the options are left out of the copy first, so that no name appears twice.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::string name(text.substr(0, text.find('=')));
        if (!options.environment.contains(name)) {
            environment.emplace_back(text);
        }
    }
    for (const auto& [name, value] : options.environment) {
        // A name without a value removes the variable: it was skipped in the copy above and is not
        // added here.
        if (value) {
            environment.push_back(name + "=" + *value);
        }
    }
    // The pointers refer to the strings' own storage, so the vector must be complete before this
    // point and stay unchanged until the spawn; growing it could move the strings. The same holds
    // for the arguments below.
    std::vector<char*> envp;
    for (std::string& e : environment) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    // posix_spawn takes pointers to non-const characters, hence a copy of the caller's arguments.
    std::vector<std::string> args = options.argv;
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    // A socket rather than a pipe, so that writing to a child that has ended fails instead of
    // raising SIGPIPE in the test.
    std::array<int, 2> ends = {-1, -1};
    // Both ends are close-on-exec, so the child does not inherit the test's end. If it did, it
    // would keep its own input open and never read an end of file.
    if (options.input && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) != 0) {
        std::filesystem::remove_all(directory_);
        throw std::runtime_error("cannot make the child's input: " +
                                 std::string(std::strerror(errno)));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.input) {
        // The duplicate at descriptor 0 does not carry the close-on-exec flag, so this is the one
        // end that survives into the child.
        posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    const std::string out = (directory_ / "stdout").string();
    const std::string err = (directory_ / "stderr").string();
    // Files instead of pipes: the child cannot block on a full pipe when nobody reads, and the
    // text can be read while it runs as well as after it has ended.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The child starts with the signals as a terminal gives them, whatever runs the tests: a
    // shell's background job ignores SIGINT, nohup SIGHUP, and a program keeps them ignored.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : {SIGINT, SIGQUIT, SIGHUP, SIGTERM}) {
        sigaddset(&defaults, signal);
    }
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // A blocked signal mask is inherited across exec too, so it is emptied as well as the
    // dispositions being reset.
    posix_spawnattr_setsigmask(&attributes, &none);
    // Without these flags posix_spawn ignores the two sets stored above.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    // Taken before the spawn, so that times measured from it include creating the process.
    startedAt_ = Clock::now();
    const int result = posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (options.input) {
        // While this process held the child's end too, sending to a child that has ended would not
        // fail.
        close(ends[1]);
        input_ = ends[0];
    }
    // posix_spawn returns the error number rather than setting errno. The destructor does not run
    // for an object whose constructor throws, so the socket and the directory are released here by
    // hand.
    if (result != 0) {
        if (input_ >= 0) {
            close(input_);
        }
        std::filesystem::remove_all(directory_);
        throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(result));
    }
}

Process::~Process() {
    // The child has to be gone before its directory is removed, or it could still be writing
    // there. The error code form of remove_all below keeps a failure from throwing out of the
    // destructor.
    kill();
    if (input_ >= 0) {
        close(input_);
    }
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

bool Process::running() {
    // A child can be reaped only once, and its pid may be reused afterwards. The stored status
    // therefore answers every later question without another waitpid.
    if (status_) {
        return false;
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = status;
        return false;
    }
    return true;
}

std::optional<int> Process::waitExit(Milliseconds timeout) {
    // The result of the wait is not needed: status_ is set exactly when the child was reaped. On a
    // timeout the return value is empty and the child keeps running.
    waitFor([this] { return !running(); }, timeout, 5ms);
    return status_;
}

void Process::kill() {
    // running() makes sure the pid still belongs to an unreaped child before it is signalled.
    // SIGKILL cannot be caught or ignored, so the wait below needs no timeout. A second call finds
    // the status stored and does nothing.
    if (running()) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        if (waitpid(pid_, &status, 0) == pid_) {
            status_ = status;
        }
    }
}

std::string Process::standardOutput() const {
    // Read afresh at each call, so while the child runs this is a snapshot that can grow by the
    // next call.
    return readFile(directory_ / "stdout");
}

std::string Process::standardError() const {
    return readFile(directory_ / "stderr");
}

bool Process::sendInput(std::string_view text) {
    // send may take only part of the text: if it accepts 3 of 5 bytes, the next round sends the
    // other 2. Without an input socket the loop is skipped and only an empty text counts as sent.
    while (!text.empty() && input_ >= 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE.
        const ssize_t sent = send(input_, text.data(), text.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(sent));
    }
    return text.empty();
}

// Takes the raw status from waitpid, not an exit code: on Linux a child that exits with 1 has the
// status 256, which gives "exit code 1".
std::string describeStatus(int status) {
    if (WIFEXITED(status)) {
        return "exit code " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return "killed by signal " + std::to_string(WTERMSIG(status));
    }
    return "wait status " + std::to_string(status);
}

// Size first, then position, as X geometry strings have it: x 10, y 20, width 320, height 200
// gives "320x200+10+20".
std::string describe(const Rect& r) {
    return std::to_string(r.width) + "x" + std::to_string(r.height) + "+" + std::to_string(r.x) +
           "+" + std::to_string(r.y);
}

void savePpm(const Image& image, const std::filesystem::path& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << image.width << " " << image.height << "\n255\n";
    for (const std::uint32_t p : image.pixels) {
        // Pixels are 0xRRGGBB and the format wants the red byte first: 0xFF8000 is written as FF
        // 80 00.
        const std::array<char, 3> rgb = {static_cast<char>((p >> 16) & 0xFF),
                                         static_cast<char>((p >> 8) & 0xFF),
                                         static_cast<char>(p & 0xFF)};
        out.write(rgb.data(), rgb.size());
    }
}

// XClient ----------------------------------------------------------------------------------

XClient::XClient(const std::string& displayName) {
    // The handler belongs to the whole process, not to one display. It is set before the
    // connection opens, so errors from the first request on are counted.
    XSetErrorHandler(countError);
    display_ = XOpenDisplay(displayName.c_str());
    if (display_ == nullptr) {
        throw std::runtime_error("cannot open display " + displayName);
    }
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) {
        throw std::runtime_error("the X server has no XTest extension");
    }
}

XClient::~XClient() {
    if (display_ != nullptr) {
        XCloseDisplay(display_);
    }
}

void XClient::abandon() {
    // The destructor then skips XCloseDisplay, which talks to the server; Xlib ends the process
    // when it finds that connection broken. No other method may be used after this, since they all
    // need the display.
    display_ = nullptr;
}

int XClient::errors() const {
    // The count covers every XClient in the process and is never reset, so compare it with an
    // earlier value. Errors arrive asynchronously: call sync() first to have those of the requests
    // already sent.
    return xErrors;
}

void XClient::sync() {
    XSync(display_, False);
}

std::optional<WindowId> XClient::findWindow(std::string_view title) {
    return findWindowWhere([title](std::string_view name) { return name == title; });
}

std::optional<std::string> XClient::title(WindowId window) {
    char* name = nullptr;
    // A window without a name and a window that no longer exists both end up here.
    if (XFetchName(display_, window, &name) == 0 || name == nullptr) {
        return std::nullopt;
    }
    std::string text(name);
    XFree(name);
    return text;
}

std::optional<std::pair<std::string, std::string>> XClient::windowClass(WindowId window) {
    XClassHint hint{};
    if (XGetClassHint(display_, window, &hint) == 0) {
        return std::nullopt;
    }
    std::pair<std::string, std::string> names{hint.res_name ? hint.res_name : "",
                                              hint.res_class ? hint.res_class : ""};
    XFree(hint.res_name);
    XFree(hint.res_class);
    return names;
}

std::optional<unsigned long> XClient::windowPid(WindowId window) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const Atom pid = XInternAtom(display_, "_NET_WM_PID", False);
    // The length 1 counts 32-bit units, and False leaves the property in place on the window.
    if (XGetWindowProperty(display_, window, pid, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                           &after, &data) != Success ||
        data == nullptr) {
        return std::nullopt;
    }
    std::optional<unsigned long> value;
    // Xlib hands over format 32 data as an array of C longs, 8 bytes each on 64-bit systems, which
    // is why the pointer is to unsigned long and not to a 32-bit type.
    if (type == XA_CARDINAL && format == 32 && items == 1) {
        value = *reinterpret_cast<unsigned long*>(data);
    }
    XFree(data);
    return value;
}

std::optional<WindowId> XClient::findWindowWhere(
    const std::function<bool(std::string_view)>& matches) {
    // Walks the whole tree from the root with an explicit stack, since a window manager may have
    // put the program's window inside a frame. XQueryTree lists children from bottom to top and
    // the last is taken first, so among siblings the topmost is searched first.
    std::vector<Window> pending = {DefaultRootWindow(display_)};
    while (!pending.empty()) {
        const Window window = pending.back();
        pending.pop_back();
        if (const auto name = title(window); name && matches(*name)) {
            return window;
        }
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        // A window can vanish between being listed and being visited; the query then fails and the
        // walk goes on with the rest.
        if (XQueryTree(display_, window, &root, &parent, &children, &count) != 0) {
            for (unsigned int i = 0; i < count; ++i) {
                pending.push_back(children[i]);
            }
            if (children != nullptr) {
                XFree(children);
            }
        }
    }
    return std::nullopt;
}

std::optional<Rect> XClient::geometry(WindowId window) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display_, window, &attributes) == 0) {
        return std::nullopt;
    }
    int x = 0;
    int y = 0;
    Window child = 0;
    // The attributes give a position relative to the parent, which may be a manager's frame.
    // Translating the window's own origin gives screen coordinates: a window at (0, 20) in a
    // borderless frame at (100, 50) is reported at (100, 70).
    if (XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y,
                              &child) == 0) {
        return std::nullopt;
    }
    return Rect{x, y, attributes.width, attributes.height};
}

bool XClient::viewable(WindowId window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_, window, &attributes) != 0 &&
           attributes.map_state == IsViewable;
}

std::optional<Image> XClient::capture(WindowId window) {
    const auto g = geometry(window);
    if (!g) {
        return std::nullopt;
    }
    return capture(window, Rect{0, 0, g->width, g->height});
}

std::optional<Image> XClient::captureScreen(const Rect& part) {
    return capture(DefaultRootWindow(display_), part);
}

std::optional<Image> XClient::capture(WindowId window, const Rect& part) {
    // XGetImage fails with an X error when the part reaches outside the window or the window is
    // not viewable. Comparing the count catches this, and an error of an earlier request that
    // arrives meanwhile discards the picture too.
    const int errorsBefore = xErrors;
    XImage* raw = XGetImage(display_, window, part.x, part.y, static_cast<unsigned>(part.width),
                            static_cast<unsigned>(part.height), AllPlanes, ZPixmap);
    if (raw == nullptr || xErrors != errorsBefore) {
        if (raw != nullptr) {
            XDestroyImage(raw);
        }
        return std::nullopt;
    }
    // XDestroyImage is a macro, so it needs a wrapper to serve as a deleter.
    const auto destroy = [](XImage* image) { XDestroyImage(image); };
    const std::unique_ptr<XImage, decltype(destroy)> xImage(raw, destroy);
    // The copy below relies on this layout: four bytes a pixel with red, green and blue in the low
    // 24 bits.
    if (xImage->bits_per_pixel != 32 || xImage->red_mask != 0xFF0000 ||
        xImage->green_mask != 0xFF00 || xImage->blue_mask != 0xFF) {
        throw std::runtime_error("expected 32-bit RGB pixels from the X server");
    }
    Image image{part.width, part.height, {}};
    image.pixels.resize(static_cast<std::size_t>(part.width) *
                        static_cast<std::size_t>(part.height));
    for (int y = 0; y < part.height; ++y) {
        // Rows may be padded, so the step between them is bytes_per_line rather than the width
        // times 4.
        const char* row = xImage->data + static_cast<std::ptrdiff_t>(y) * xImage->bytes_per_line;
        for (int x = 0; x < part.width; ++x) {
            std::uint32_t value = 0;
            std::memcpy(&value, row + static_cast<std::ptrdiff_t>(x) * 4, sizeof value);
            // The top byte carries no colour. Clearing it lets pixels be compared as whole
            // numbers: 0xFF112233 becomes 0x112233.
            image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(part.width) +
                         static_cast<std::size_t>(x)] = value & 0xFFFFFF;
        }
    }
    return image;
}

void XClient::focus(WindowId window) {
    // The server refuses the focus to a window that is not viewable; that shows only in the error
    // count.
    XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
}

void XClient::fakeKey(KeySymbol key, bool down) {
    // XTest presses physical keys, so the symbol becomes a key code and its shift level is lost:
    // XK_A and XK_a press the same key, and Shift has to be pressed separately.
    const KeyCode code = XKeysymToKeycode(display_, key);
    if (code == 0) {
        throw std::runtime_error("no key for keysym " + std::to_string(key));
    }
    // The last argument is a delay in milliseconds; CurrentTime is 0, so the event happens at
    // once. It may stay in Xlib's buffer until the caller syncs.
    XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
}

void XClient::press(KeySymbol key) {
    fakeKey(key, true);
    XSync(display_, False);
}

void XClient::release(KeySymbol key) {
    fakeKey(key, false);
    XSync(display_, False);
}

// Modifiers go down before the key and come up after it in reverse order: Control and Alt with 6
// gives Control down, Alt down, 6 down, 6 up, Alt up, Control up. The single sync at the end sends
// whatever is still buffered and waits until the server has processed it.
void XClient::tap(KeySymbol key, std::initializer_list<KeySymbol> modifiers) {
    for (const KeySymbol m : modifiers) {
        fakeKey(m, true);
    }
    fakeKey(key, true);
    fakeKey(key, false);
    for (auto m = std::rbegin(modifiers); m != std::rend(modifiers); ++m) {
        fakeKey(*m, false);
    }
    XSync(display_, False);
}

void XClient::type(std::string_view text, Milliseconds gap) {
    for (const char c : text) {
        // XStringToKeysym expects symbol names. Letters and digits are their own names, but a
        // space is called "space" and a full stop "period", so punctuation other than the space
        // ends in the exception below.
        const KeySymbol key = c == ' ' ? XK_space : XStringToKeysym(std::string(1, c).c_str());
        if (key == NoSymbol) {
            throw std::runtime_error(std::string("no keysym for '") + c + "'");
        }
        tap(key);
        std::this_thread::sleep_for(gap);
    }
}

// Sends the message a window manager sends when the user closes a window, so the program can shut
// down by itself. No manager is needed for it.
void XClient::sendDeleteWindow(WindowId window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window.
    XSendEvent(display_, window, False, NoEventMask, &event);
    XSync(display_, False);
}

void XClient::destroyWindow(WindowId window) {
    XDestroyWindow(display_, window);
    XSync(display_, False);
}

void XClient::unmap(WindowId window) {
    XUnmapWindow(display_, window);
    XSync(display_, False);
}

void XClient::map(WindowId window) {
    XMapWindow(display_, window);
    XSync(display_, False);
}

WindowId XClient::cover(const Rect& area) {
    XSetWindowAttributes attributes{};
    // Keeps a window manager from framing, moving or holding back this window, so it covers
    // exactly the given area.
    attributes.override_redirect = True;
    attributes.background_pixel = WhitePixel(display_, DefaultScreen(display_));
    const Window window = XCreateWindow(
        display_, DefaultRootWindow(display_), area.x, area.y, static_cast<unsigned>(area.width),
        static_cast<unsigned>(area.height), 0, CopyFromParent, InputOutput, CopyFromParent,
        CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display_, window);
    XSync(display_, False);
    // The window stays up until the caller destroys it or this connection closes.
    return window;
}

bool XClient::windowManagerRunning() {
    const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int result = XGetWindowProperty(display_, DefaultRootWindow(display_), check, 0, 1, False,
                                          XA_WINDOW, &type, &format, &items, &after, &data);
    // This shows only that a manager has announced itself on the root window;
    // windowManagerManagesWindows() tests whether it really takes windows in.
    const bool present = result == Success && type == XA_WINDOW && items == 1;
    if (data != nullptr) {
        XFree(data);
    }
    return present;
}

bool XClient::windowManagerManages(WindowId window) {
    const Window root = DefaultRootWindow(display_);
    Window treeRoot = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display_, window, &treeRoot, &parent, &children, &count) == 0) {
        return false;
    }
    if (children != nullptr) {
        XFree(children);
    }
    // A parent other than the root means that the manager has put the window in a frame, which is
    // sign enough.
    if (parent == root) {
        // A manager that does not reparent still gives the window its frame extents.
        const Atom extents = XInternAtom(display_, "_NET_FRAME_EXTENTS", False);
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        const int result = XGetWindowProperty(display_, window, extents, 0, 4, False, XA_CARDINAL,
                                              &type, &format, &items, &after, &data);
        if (data != nullptr) {
            XFree(data);
        }
        // The extents are four numbers, one for each side of the frame.
        if (result != Success || type != XA_CARDINAL || items != 4) {
            return false;
        }
    }
    return viewable(window);
}

bool XClient::windowManagerManagesWindows(Milliseconds timeout) {
    // A window mapped while the manager is still starting up can stay unmapped for good: its map
    // request goes unanswered. So a probe that is not taken in soon is replaced by a new one,
    // waiting longer each time in case the manager is merely slow.
    const auto deadline = Clock::now() + timeout;
    // The waits run 250 ms, 500 ms, 1 s, 2 s, then 4 s each, cut to the time left. With a timeout
    // of 1 s the probes get 250, 500 and about 250 ms.
    for (Milliseconds wait = 250ms;; wait = std::min(wait * 2, Milliseconds{4s})) {
        const Window probe =
            XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 16, 16, 0, 0, 0);
        XStoreName(display_, probe, "window manager probe");
        XMapWindow(display_, probe);
        XSync(display_, False);
        const auto left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now());
        const bool managed =
            waitFor([&] { return windowManagerManages(probe); }, std::min(wait, left), 20ms);
        // Each probe is removed before the next is made or the answer returned, so none is left on
        // the screen.
        XDestroyWindow(display_, probe);
        XSync(display_, False);
        if (managed || Clock::now() >= deadline) {
            return managed;
        }
    }
}

// VirtualScreen ----------------------------------------------------------------------------

VirtualScreen::VirtualScreen(int width, int height) : width_(width), height_(height) {
    std::array<int, 2> pipeFds{};
    if (pipe(pipeFds.data()) != 0) {
        throw std::runtime_error("cannot make a pipe");
    }
    // Only the write end goes to the server, which writes its display number into it once it
    // accepts connections.
    fcntl(pipeFds[0], F_SETFD, FD_CLOEXEC);
    // A depth of 24 gives the 32-bit pixels that XClient::capture() insists on.
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    try {
        // With -noreset the server does not start afresh when its last client disconnects, so
        // clients can come and go.
        server_.emplace(
            Process::Options{.argv = {kXvfbProgram, "-displayfd", std::to_string(pipeFds[1]),
                                      "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
                             .environment = {}});
    } catch (...) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        throw;
    }
    // With the write end closed here, the server holds the only one, and its death shows as end of
    // file in the loop below.
    close(pipeFds[1]);
    std::string number;
    const auto deadline = Clock::now() + 20s;
    // The number may arrive in pieces, and only the newline proves it complete: "1" followed by
    // "2\n" gives ":12", not ":1".
    while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
        pollfd p{pipeFds[0], POLLIN, 0};
        // The short poll lets the loop look at the deadline again even when the server stays
        // silent.
        if (poll(&p, 1, 100) > 0) {
            std::array<char, 16> buffer{};
            const ssize_t n = read(pipeFds[0], buffer.data(), buffer.size());
            if (n <= 0) {
                break;
            }
            number.append(buffer.data(), static_cast<std::size_t>(n));
        }
    }
    close(pipeFds[0]);
    if (number.find('\n') == std::string::npos) {
        // server_ is already constructed, so it is destroyed when this throws, which kills the
        // server and removes its directory.
        throw std::runtime_error("the virtual X server did not start: " + server_->standardError());
    }
    name_ = ':' + number.substr(0, number.find('\n'));
}

void VirtualScreen::kill() {
    // server_ itself remains, so the output of the server can still be read. An XClient connected
    // to this screen should then be abandoned rather than closed.
    server_->kill();
}

}  // namespace racer::e2e
