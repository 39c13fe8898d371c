/*
 * Starts a private X server, connects a client to it, optionally adds a window manager, then
 * launches the game and keeps the id of its window, on which the later geometry checks and
 * captures work. The waits share one pattern: a condition is polled until it holds or the time is
 * up, and the last complaint is returned as text, empty for success. Frame checks are built on
 * image checks, and the page and race helpers on frame checks. Whether the game is held is read
 * from /proc instead, by comparing one look at its thread with the look before.
 */
#include "tests/app/GameSession.h"

#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/app/Programs.h"

namespace racer::e2e {

GameSession::GameSession(const Options& options) {
    screen_.emplace(kScreenWidth, kScreenHeight);
    x_.emplace(screen_->displayName());
    if (options.windowManager) {
        windowManager_.emplace(
            Process::Options{.argv = {kOpenboxProgram, "--sm-disable"},
                             .environment = {{"DISPLAY", screen_->displayName()}}});
        // The game decides at start-up how to go full screen, so the manager must be up first:
        // announced, and answering for a window of its own.
        const auto started = Clock::now();
        if (!waitFor([this] { return x_->windowManagerRunning(); }, kStartTimeout)) {
            throw std::runtime_error("the window manager did not announce itself within " +
                                     std::to_string(kStartTimeout.count() / 1000) +
                                     " s; its errors: " + windowManager_->standardError());
        }
        // The probe gets what the announcement left of the start timeout, but at least one second.
        // With 60 s in all, an announcement after 45 s leaves 15 s, and one after 59.8 s still
        // leaves 1 s.
        const auto left =
            kStartTimeout - std::chrono::duration_cast<Milliseconds>(Clock::now() - started);
        if (!x_->windowManagerManagesWindows(std::max(left, Milliseconds{1000}))) {
            throw std::runtime_error(
                "the window manager announced itself but did not frame a probe window within " +
                std::to_string(kStartTimeout.count() / 1000) +
                " s of starting; its errors: " + windowManager_->standardError());
        }
    }
    Process::Options game{.argv = {options.program}, .environment = {}, .input = options.input};
    game.argv.insert(game.argv.end(), options.arguments.begin(), options.arguments.end());
    if (options.displayOption) {
        game.argv.insert(game.argv.end(), {"-display", screen_->displayName()});
        game.environment = {{"DISPLAY", std::nullopt}};
    } else {
        game.environment = {{"DISPLAY", screen_->displayName()}};
    }
    game_.emplace(game);
    std::optional<WindowId> found;
    // A game that dies during start-up ends this wait at once, so its errors are reported without
    // sitting out the whole timeout.
    if (!waitFor(
            [&] {
                // A replay's window soon says in its title where the replay stands.
                found = x_->findWindowWhere([](std::string_view title) {
                    return title == "Untitled" || title.starts_with("Passage Racer: ");
                });
                return (found && x_->viewable(*found)) || !game_->running();
            },
            kStartTimeout, 20ms) ||
        !found) {
        throw std::runtime_error("the game showed no window; its errors: " +
                                 game_->standardError());
    }
    // The title is matched only here. From now on the window is known by its id, so later title
    // changes do not matter.
    window_ = *found;
    if (!options.windowManager) {
        // Without a manager nothing gives the window the keyboard.
        x_->focus(window_);
    }
}

// The game's errors are read here because the members are destroyed only after this body. They go
// in reverse order of declaration: the game first, then the client, the window manager and the
// screen, so the game never outlives its display through normal clean-up.
GameSession::~GameSession() {
    if (!game_) {
        return;
    }
    const std::string said = game_->standardError();
    for (const char* mark : {"Sanitizer", "runtime error:"}) {
        if (said.find(mark) != std::string::npos) {
            ADD_FAILURE() << "the game reported:\n" << said;
            // One failure carries the whole output, so a report containing both marks is not added
            // twice.
            break;
        }
    }
}

std::string GameSession::waitForGeometry(const Rect& expected, Milliseconds timeout) {
    std::string complaint;
    waitFor(
        [&] {
            const auto g = x_->geometry(window_);
            complaint =
                g ? (*g == expected ? "" : "the window is " + describe(*g)) : "the window is gone";
            return complaint.empty();
        },
        timeout, 20ms);
    return complaint.empty() ? "" : complaint + ", want " + describe(expected);
}

std::string GameSession::waitForImage(const ImageCheck& check, Milliseconds timeout) {
    std::string complaint;
    waitFor(
        [&] {
            // Returning true here only stops the polling. The complaint stays non-empty, so the
            // caller still gets a failure, and gets it without waiting for the timeout.
            if (!game_->running()) {
                complaint = "the game has ended";
                return true;
            }
            // Each poll replaces the kept capture, even with nothing when the window cannot be
            // read; saveLastCapture then writes no file.
            last_ = x_->capture(window_);
            complaint = last_ ? check(*last_) : "the window cannot be read";
            return complaint.empty();
        },
        timeout, 25ms);
    return complaint;
}

std::string GameSession::waitForFrame(const Rect& viewport, const FrameCheck& check,
                                      Milliseconds timeout) {
    FrameRgb frame;
    return waitForImage(
        [&](const Image& image) {
            // A capture that does not scale back cleanly counts as a failed poll, and `check`
            // never sees its pixels.
            const std::string wrong = unscale(image, viewport, frame);
            return wrong.empty() ? check(frame) : wrong;
        },
        timeout);
}

void GameSession::saveLastCapture(const std::string& name) const {
    if (last_) {
        savePpm(*last_, name + ".ppm");
    }
}

std::string GameSession::waitForFirstPage() {
    if (std::string wrong = waitForGeometry(kFullScreen); !wrong.empty()) {
        return "not full screen: " + wrong;
    }
    const FramePixels model1 = scriptedScreen({}).frame;
    if (std::string wrong = waitForFrame(
            kStretchedPicture,
            [&](const FrameRgb& frame) {
                return compareRegion(frame, model1, Rect{0, 0, kFrameWidth, kFrameHeight});
            });
        !wrong.empty()) {
        return "no model 1: " + wrong;
    }
    return "";
}

std::string GameSession::startRace(const Rect& viewport) {
    x_->type(" ");
    // The digit "1" stays after the countdown until the first redraw clears it; once the digit
    // cell holds no digit at all, the countdown is over and the race runs.
    const FramePixels one = countdownDigit('1');
    // The digit has to be seen before its absence means anything: the picture before the countdown
    // has no "1" either, so the second wait alone could succeed at once.
    std::string wrong = waitForFrame(viewport, [&](const FrameRgb& frame) {
        return compareRegion(frame, one, Rect{0, 0, 8, 8});
    });
    if (!wrong.empty()) {
        return "no countdown: " + wrong;
    }
    wrong = waitForFrame(viewport, [&](const FrameRgb& frame) {
        return compareRegion(frame, one, Rect{0, 0, 8, 8}).empty() ? "still counting down" : "";
    });
    return wrong.empty() ? "" : "the race did not start: " + wrong;
}

void GameSession::end(Ending ending) {
    switch (ending) {
        case Ending::CloseRequest:
            x_->sendDeleteWindow(window_);
            break;
        case Ending::AltF4:
            x_->tap(XK_F4, {XK_Alt_L});
            break;
        case Ending::CtrlBreak:
            x_->tap(XK_Pause, {XK_Control_L});
            break;
        case Ending::WindowDestroyed:
            x_->destroyWindow(window_);
            break;
        case Ending::DisplayLost:
            loseDisplay();
            break;
    }
}

void GameSession::loseDisplay() {
    x_->abandon();
    screen_->kill();
}

std::optional<long> GameSession::residentKib() {
    std::ifstream status("/proc/" + std::to_string(game_->pid()) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // Matches only at the start of the line. The six characters of "VmRSS:" are then cut off,
        // and stol skips the blanks and stops at the unit, so "VmRSS:   5120 kB" gives 5120.
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return std::nullopt;
}

namespace {

std::string firstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace

// One look is never enough for true after a reset: the empty gameRunTime_ equals no number, so the
// first look only records the run time. Every look that finds the thread replaces the stored time,
// so the next one is compared with this look, not with the start of the wait.
bool GameSession::gameHeld() {
    const std::filesystem::path tasks = "/proc/" + std::to_string(game_->pid()) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        if (firstLine(task.path() / "comm") != "game") {
            continue;
        }
        // stat: "pid (comm) state ..."; schedstat: time on a processor, waiting, slices.
        const std::string stat = firstLine(task.path() / "stat");
        // The name in parentheses may itself contain a parenthesis, so the last one is taken. In
        // "4711 (game) S 1" it is at index 10 and the state letter two further on, at 12.
        const auto close = stat.rfind(')');
        const char state =
            close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
        const std::string waitingIn = firstLine(task.path() / "wchan");
        std::uint64_t runTime = 0;
        std::istringstream(firstLine(task.path() / "schedstat")) >> runTime;
        const bool sameRunTime = gameRunTime_ == runTime;
        gameRunTime_ = runTime;
        gameThreadState_ = std::string(1, state) + " in " + waitingIn;
        // All three signs are needed: a thread in a timed sleep or a poll is also in state S but
        // waits outside the futex code, and one that wakes briefly between looks is given away by
        // its grown run time.
        return state == 'S' && waitingIn.find("futex") != std::string::npos && sameRunTime;
    }
    gameThreadState_ = "no thread named game";
    return false;
}

std::string GameSession::waitUntilHeld(Milliseconds timeout) {
    // Forgets looks from earlier calls, so success takes two looks within this wait, about 20 ms
    // apart, with no processor time used between them.
    gameRunTime_.reset();
    if (waitFor([this] { return gameHeld(); }, timeout, 20ms)) {
        return "";
    }
    return "the game is not held; its thread is " + gameThreadState_;
}

}  // namespace racer::e2e
