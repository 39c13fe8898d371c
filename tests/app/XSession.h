#pragma once

// Helpers for driving the real program in a private X server: child processes that are always
// ended, a virtual X server, key presses through the XTest extension and window read-back.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct _XDisplay;

namespace racer::e2e {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

// Polls `done` every `step` until it returns true or `timeout` has passed; returns the last
// answer.
bool waitFor(const std::function<bool()>& done, Milliseconds timeout, Milliseconds step = 10ms);

// A child process, ended by its pid when the object goes away (SIGKILL, then reaped). It
// inherits the descriptors that are not close-on-exec; its output goes to files.
class Process {
  public:
    struct Options {
        std::vector<std::string> argv;
        // Variables to set; an empty optional removes the variable.
        std::map<std::string, std::optional<std::string>> environment;
        // Standard input is a connection that sendInput writes to; otherwise /dev/null.
        bool input = false;
    };

    explicit Process(const Options& options);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    [[nodiscard]] pid_t pid() const { return pid_; }
    // When it was started, on the monotonic clock.
    [[nodiscard]] Clock::time_point startedAt() const { return startedAt_; }
    // False once the child has ended (it is then reaped).
    bool running();
    // The wait status once the child has ended within `timeout`.
    std::optional<int> waitExit(Milliseconds timeout);
    void kill();

    [[nodiscard]] std::string standardOutput() const;
    [[nodiscard]] std::string standardError() const;
    // Writes `text` to the child's standard input (Options::input); false if it cannot, because
    // the child has ended, say.
    bool sendInput(std::string_view text);

  private:
    std::filesystem::path directory_;
    pid_t pid_ = -1;
    // Our end of the child's standard input, or -1.
    int input_ = -1;
    Clock::time_point startedAt_;
    std::optional<int> status_;
};

// "exit code 3", "killed by signal 11", ...
std::string describeStatus(int status);

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};
std::string describe(const Rect& r);

// Pixels read back from a window: 0xRRGGBB, row by row.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    [[nodiscard]] std::uint32_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
    friend bool operator==(const Image&, const Image&) = default;
};
// Writes a binary PPM, for looking at a failure afterwards.
void savePpm(const Image& image, const std::filesystem::path& path);

using WindowId = unsigned long;
using KeySymbol = unsigned long;

// A client connection to an X server. X protocol errors are counted, not fatal.
class XClient {
  public:
    explicit XClient(const std::string& displayName);
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    // The first window, depth first from the root, whose name is `title`.
    std::optional<WindowId> findWindow(std::string_view title);
    // The first window, depth first from the root, whose name `matches` accepts.
    std::optional<WindowId> findWindowWhere(const std::function<bool(std::string_view)>& matches);
    // The window's name (its title); nothing when it has none or is gone.
    std::optional<std::string> title(WindowId window);
    // The window's class (WM_CLASS: its instance, then its class), and the process it says it
    // belongs to (_NET_WM_PID); nothing when it says none.
    std::optional<std::pair<std::string, std::string>> windowClass(WindowId window);
    std::optional<unsigned long> windowPid(WindowId window);
    // Position on the screen and size; nothing when the window is gone.
    std::optional<Rect> geometry(WindowId window);
    bool viewable(WindowId window);
    // The window's pixels (or a part of them); nothing when they cannot be read.
    std::optional<Image> capture(WindowId window);
    std::optional<Image> capture(WindowId window, const Rect& part);
    // What the screen shows over `part`, whichever windows show it.
    std::optional<Image> captureScreen(const Rect& part);

    void focus(WindowId window);
    // Presses the modifiers in order, taps `key`, releases the modifiers in reverse order.
    void tap(KeySymbol key, std::initializer_list<KeySymbol> modifiers = {});
    void press(KeySymbol key);
    void release(KeySymbol key);
    // Types each character of `text` that has a key of its own (digits, letters, space).
    void type(std::string_view text, Milliseconds gap = 30ms);

    // Hides a window of another client, as a window manager does when it minimises it, and shows
    // it again.
    void unmap(WindowId window);
    void map(WindowId window);
    // What a window manager's close button sends.
    void sendDeleteWindow(WindowId window);
    // Destroys a window of another client, as a tool that kills windows does.
    void destroyWindow(WindowId window);
    // Shows a white window of this client over `area` that no window manager moves; destroy it
    // with destroyWindow.
    WindowId cover(const Rect& area);
    // A manager has announced itself on the root window (_NET_SUPPORTING_WM_CHECK).
    bool windowManagerRunning();
    // A window manager has taken `window` in: put it into a frame (or given it frame extents)
    // and shown it.
    bool windowManagerManages(WindowId window);
    // Maps small probe windows until a window manager takes one in, for up to `timeout`. Its
    // announcement alone comes too early: openbox leaves a window mapped right after it unmapped
    // for good, and one that is slow to start keeps that moment open. The probes are destroyed
    // on return.
    bool windowManagerManagesWindows(Milliseconds timeout);
    // Waits until the server has handled everything sent so far.
    void sync();

    [[nodiscard]] int errors() const;
    // The server is going away: the connection is left alone from now on, never used nor
    // closed, since Xlib ends the process on a broken connection.
    void abandon();

  private:
    void fakeKey(KeySymbol key, bool down);
    _XDisplay* display_ = nullptr;
};

// A virtual X server on a free display number, ended when the object goes away.
class VirtualScreen {
  public:
    VirtualScreen(int width, int height);
    [[nodiscard]] const std::string& displayName() const { return name_; }
    [[nodiscard]] int width() const { return width_; }
    [[nodiscard]] int height() const { return height_; }
    // Kills the server at once, as when a display goes away under its clients.
    void kill();

  private:
    std::optional<Process> server_;
    std::string name_;
    int width_;
    int height_;
};

}  // namespace racer::e2e
