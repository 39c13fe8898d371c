#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/app/GameScreens.h"
#include "tests/app/Programs.h"
#include "tests/app/XSession.h"

namespace racer::e2e {

// The screen every session runs on: its shape differs from 16:10, so the stretched picture
// (4x3 blocks) and the square-pixel one (3x3, between black bars) both have integer scales.
inline constexpr int kScreenWidth = 1280;
inline constexpr int kScreenHeight = 600;
inline constexpr Rect kFullScreen{0, 0, kScreenWidth, kScreenHeight};
inline constexpr Rect kStretchedPicture{0, 0, 1280, 600};
inline constexpr Rect kSquarePicture{160, 0, 960, 600};
inline constexpr Rect kWindowedPicture{0, 0, 640, 400};

// Generous bounds for waits: the sanitizer builds run the game many times slower.
inline constexpr Milliseconds kStartTimeout = 60s;
inline constexpr Milliseconds kScreenTimeout = 20s;

// One run of the real game in its own virtual X server, optionally under a window manager.
// Everything it starts is ended when it goes away.
class GameSession {
  public:
    struct Options {
        bool windowManager = false;
        std::string program = kGameProgram;
        // Name the display with the toolkit's -display option instead of DISPLAY.
        bool displayOption = false;
        // More arguments for the program (its own options, such as --record FILE), and a
        // standard input to write to (Process::sendInput).
        std::vector<std::string> arguments{};
        bool input = false;
    };

    explicit GameSession(const Options& options);
    GameSession() : GameSession(Options{}) {}
    // Fails the running test if the game reported a sanitizer finding.
    ~GameSession();
    GameSession(const GameSession&) = delete;
    GameSession& operator=(const GameSession&) = delete;

    [[nodiscard]] XClient& x() { return *x_; }
    [[nodiscard]] Process& game() { return *game_; }
    [[nodiscard]] WindowId window() const { return window_; }

    // Waits until the window has this position and size; "" or what it last had.
    std::string waitForGeometry(const Rect& expected, Milliseconds timeout = kScreenTimeout);

    // Captures the window until `check` returns "" or the time is up; returns the last
    // complaint. The last capture is kept for saveLastCapture.
    using ImageCheck = std::function<std::string(const Image&)>;
    std::string waitForImage(const ImageCheck& check, Milliseconds timeout = kScreenTimeout);

    // Like waitForImage, for a picture at an integer scale at `viewport`, checked as a frame.
    using FrameCheck = std::function<std::string(const FrameRgb&)>;
    std::string waitForFrame(const Rect& viewport, const FrameCheck& check,
                             Milliseconds timeout = kScreenTimeout);

    [[nodiscard]] const std::optional<Image>& lastCapture() const { return last_; }
    // Writes the last capture as <name>.ppm into the working directory.
    void saveLastCapture(const std::string& name) const;

    // Waits until the game shows its first page, model 1, full screen: where a player starts
    // typing. "" or what went wrong.
    std::string waitForFirstPage();

    // Takes a model with " " and waits through the countdown until the race runs; "" or what
    // went wrong.
    std::string startRace(const Rect& viewport = kStretchedPicture);

    // Kills the virtual X server under the game; the session's own connection is dropped
    // first, so only the game sees the loss.
    void loseDisplay();

    // The ways the game can be ended from outside it.
    enum class Ending : std::uint8_t {
        CloseRequest,     // the window manager's close button
        AltF4,            // typed
        CtrlBreak,        // typed
        WindowDestroyed,  // by another program
        DisplayLost,      // the X server goes away
    };
    void end(Ending ending);

    // Resident memory of the game in KiB (VmRSS), or nothing once it has ended.
    std::optional<long> residentKib();

    // The game's thread (named "game") is held: asleep on a lock or condition, and it has not
    // run between two looks at it. A game that polls never sleeps.
    bool gameHeld();
    // Waits until the game is held (after Pause, say); "" or what it last saw.
    std::string waitUntilHeld(Milliseconds timeout = kScreenTimeout);

  private:
    std::optional<VirtualScreen> screen_;
    std::optional<Process> windowManager_;
    std::optional<XClient> x_;
    std::optional<Process> game_;
    WindowId window_ = 0;
    std::optional<Image> last_;
    // The game thread's time on a processor at the last look, in nanoseconds.
    std::optional<std::uint64_t> gameRunTime_;
    std::string gameThreadState_;
};

}  // namespace racer::e2e
