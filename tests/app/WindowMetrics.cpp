// Measures the window of the real program in a virtual X server and prints the figures:
//   - the time from starting the program to its first picture, step by step;
//   - the CPU time of each of the game's threads while the selection page stands, during the
//     countdown, in the race and while paused (the window thread is the main thread, the
//     renderer's threads are named llvmpipe-N);
//   - frames presented per second in the race and the spread of the intervals between them, from
//     the presentation hook of the measuring build of the game;
//   - the time from a key press (sent with XTest) to the first picture in the window that
//     shows its effect (read back with XGetImage), on the selection page, where nothing else
//     changes the picture, and in the race, which redraws itself all the time; over many
//     presses spaced by random gaps so that they fall at every phase of the window's 1/60 s
//     frame interval, with a breakdown of where the time goes;
//   - the game's resident memory after start-up and after the measurements.
// Usage: window_metrics [presses [program [argument...]]]   (default 200 presses of the measuring
// build; the arguments go to the program)

#include <X11/keysym.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <numeric>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/app/GameScreens.h"
#include "tests/app/GameSession.h"
#include "tests/app/Programs.h"
#include "tests/app/Spread.h"

namespace racer::e2e {
namespace {

void printSpread(const char* what, const std::vector<double>& ms) {
    const double mean = std::accumulate(ms.begin(), ms.end(), 0.0) / static_cast<double>(ms.size());
    double variance = 0;
    for (const double v : ms) {
        variance += (v - mean) * (v - mean);
    }
    const double sd = std::sqrt(variance / static_cast<double>(ms.size()));
    std::printf(
        "%s (%zu): mean %.2f ms, sd %.2f ms, min %.2f, median %.2f, p95 %.2f, p99 %.2f, "
        "max %.2f\n",
        what, ms.size(), mean, sd, *std::min_element(ms.begin(), ms.end()), percentile(ms, 0.5),
        percentile(ms, 0.95), percentile(ms, 0.99), *std::max_element(ms.begin(), ms.end()));
}

struct ThreadTimes {
    std::string name;
    double cpuSeconds;
};

// CPU seconds of every thread of `pid`, by thread id: the scheduler's time on a processor, in
// nanoseconds (schedstat), since user and system time count only whole clock ticks, too coarse
// for a window that sleeps nearly all the time.
std::map<int, ThreadTimes> threadTimes(pid_t pid) {
    std::map<int, ThreadTimes> times;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream comm(entry.path() / "comm");
        std::ifstream schedstat(entry.path() / "schedstat");
        // getline also keeps GCC's optimiser from a false null-dereference warning.
        std::string name;
        std::string text;
        std::getline(comm, name);
        std::getline(schedstat, text);
        std::istringstream fields(text);
        double runNanoseconds = 0;
        if (!(fields >> runNanoseconds)) {
            continue;
        }
        times[std::stoi(entry.path().filename().string())] = {name, runNanoseconds / 1e9};
    }
    return times;
}

// The measuring build's "<step> <monotonic ns>" lines for `step` between `from` and `to`.
std::vector<long long> stamps(const Process& game, std::string_view step, long long from = 0,
                              long long to = std::numeric_limits<long long>::max()) {
    std::vector<long long> found;
    std::istringstream lines(game.standardError());
    std::string word;
    long long stamp = 0;
    while (lines >> word >> stamp) {
        if (word == step && stamp >= from && stamp <= to) {
            found.push_back(stamp);
        }
    }
    return found;
}

long long nanoseconds(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// Start-up, from the measuring build's stamps and the moment the program was started.
void printStartUp(const Process& game) {
    const long long spawned = nanoseconds(game.startedAt());
    const auto first = [&](std::string_view step) {
        const auto found = stamps(game, step);
        return found.empty() ? -1LL : found.front();
    };
    const long long started = first("started");
    const long long connected = first("connected");
    const long long opening = first("opening");
    const long long picture = first("first-picture");
    const auto ms = [](long long ns) { return static_cast<double>(ns) / 1e6; };
    if (const long long presented = first("presented"); presented >= 0) {
        std::printf("start-up to the first presentation: %.1f ms\n", ms(presented - spawned));
    }
    if (started < 0 || connected < 0 || opening < 0 || picture < 0) {
        std::printf("start-up: this build does not report its steps\n");
        return;
    }
    std::printf(
        "start-up to the first picture: %.1f ms = loading %.1f + connecting to the display %.1f "
        "+ clock alignment %.1f (by design up to 1 s) + window, OpenGL and the first frame "
        "%.1f; all but the alignment %.1f ms\n",
        ms(picture - spawned), ms(started - spawned), ms(connected - started),
        ms(opening - connected), ms(picture - opening),
        ms(picture - spawned - (opening - connected)));
}

using ThreadSample = std::map<int, ThreadTimes>;

// CPU of every thread between two samples, and of the window and renderer threads together.
void printCpu(const char* state, pid_t pid, const ThreadSample& before, const ThreadSample& after,
              double seconds) {
    double windowAndRenderer = 0;
    std::printf("CPU %s, over %.1f s:\n", state, seconds);
    for (const auto& [tid, t] : after) {
        const auto was = before.find(tid);
        const double used = t.cpuSeconds - (was == before.end() ? 0.0 : was->second.cpuSeconds);
        const bool renderer = t.name.rfind("llvmpipe", 0) == 0;
        if (tid == pid || renderer) {
            windowAndRenderer += used;
        }
        std::printf("  thread %d (%s%s): %.2f%% of one core\n", tid, t.name.c_str(),
                    tid == pid ? ", the window thread" : "", 100.0 * used / seconds);
    }
    std::printf("  window and renderer threads together: %.2f%% of one core\n",
                100.0 * windowAndRenderer / seconds);
}

// Samples the threads' CPU over `duration` and prints it.
void measureCpu(const char* state, pid_t pid, Milliseconds duration) {
    const auto before = threadTimes(pid);
    const auto from = Clock::now();
    std::this_thread::sleep_for(duration);
    const auto after = threadTimes(pid);
    printCpu(state, pid, before, after, std::chrono::duration<double>(Clock::now() - from).count());
}

// A block of frame pixels where `a` and `b` differ, small enough to read back quickly.
std::optional<Rect> changedBlock(const FramePixels& a, const FramePixels& b) {
    for (std::size_t i = 0; i < kFramePixels; ++i) {
        if (a[i] != b[i]) {
            const int x = static_cast<int>(i % kFrameWidth);
            const int y = static_cast<int>(i / kFrameWidth);
            return Rect{x, y, std::min(16, kFrameWidth - x), std::min(8, kFrameHeight - y)};
        }
    }
    return std::nullopt;
}

struct KeyToScreen {
    std::vector<double> total;
    // Where the time goes, for the presses the build can break down: from the press to the key
    // queued by the window thread, from there to the presentation that showed the change (the
    // game takes the key and draws, the window waits for its frame interval and draws), and
    // from that presentation until it was read back here.
    std::vector<double> toQueued;
    std::vector<double> toPresented;
    std::vector<double> toSeen;
    int lost = 0;
};

// Taps `keys[1]` and `keys[0]` in turn, which take the stretched picture from shows[0] to
// shows[1] and back, and times each press until the window shows the new picture in `block`
// (frame pixels). A random gap of 50 ms and a part of the frame interval puts the presses at
// every phase of the window's pacing.
KeyToScreen measureKeyToScreen(GameSession& session, int presses,
                               const std::array<FramePixels, 2>& shows, const Rect& block,
                               std::mt19937& random, KeySymbol forward = XK_6,
                               KeySymbol back = XK_4) {
    constexpr int kScaleX = kScreenWidth / kFrameWidth;
    constexpr int kScaleY = kScreenHeight / kFrameHeight;
    const Rect part{block.x * kScaleX, block.y * kScaleY, block.width * kScaleX,
                    block.height * kScaleY};
    const auto showing = [&](const Image& image, int which) {
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                const int fx = (part.x + x) / kScaleX;
                const int fy = (part.y + y) / kScaleY;
                const auto index = static_cast<std::size_t>(fy * kFrameWidth + fx);
                if (image.at(x, y) != paletteRgb()[shows[static_cast<std::size_t>(which)][index]]) {
                    return false;
                }
            }
        }
        return true;
    };
    std::uniform_int_distribution<long> gapMicroseconds(50'000, 50'000 + 1'000'000 / 60);
    KeyToScreen result;
    for (int i = 0; i < presses; ++i) {
        const int target = (i + 1) % 2;
        std::this_thread::sleep_for(std::chrono::microseconds(gapMicroseconds(random)));
        const long long pressed = monotonicNs();
        session.x().tap(target == 1 ? forward : back);
        const bool seen = waitFor(
            [&] {
                const auto image = session.x().capture(session.window(), part);
                return image && showing(*image, target);
            },
            5s, 0ms);
        if (!seen) {
            ++result.lost;
            continue;
        }
        const long long seenAt = monotonicNs();
        result.total.push_back(static_cast<double>(seenAt - pressed) / 1e6);
        const auto queued = stamps(session.game(), "queued", pressed, seenAt);
        const auto presented = stamps(session.game(), "presented", pressed, seenAt);
        if (!queued.empty() && !presented.empty() && presented.back() >= queued.front()) {
            result.toQueued.push_back(static_cast<double>(queued.front() - pressed) / 1e6);
            result.toPresented.push_back(static_cast<double>(presented.back() - queued.front()) /
                                         1e6);
            result.toSeen.push_back(static_cast<double>(seenAt - presented.back()) / 1e6);
        }
    }
    return result;
}

void printKeyToScreen(const std::string& what, const KeyToScreen& k) {
    if (k.total.empty()) {
        std::printf("key press to screen %s: never seen\n", what.c_str());
        return;
    }
    printSpread(("key press to screen " + what).c_str(), k.total);
    if (!k.toQueued.empty()) {
        printSpread("  press to the key queued", k.toQueued);
        printSpread("  key queued to the presentation showing it", k.toPresented);
        printSpread("  presentation to the read-back", k.toSeen);
    }
    if (k.lost > 0) {
        std::printf("  presses never seen: %d\n", k.lost);
    }
}

int run(int presses, const std::string& program, const std::vector<std::string>& arguments) {
    GameSession session(GameSession::Options{.program = program, .arguments = arguments});
    if (const std::string wrong = session.waitForGeometry(kFullScreen); !wrong.empty()) {
        std::fprintf(stderr, "%s\n", wrong.c_str());
        return 1;
    }
    const pid_t pid = session.game().pid();
    const FramePixels model1 = scriptedScreen({}).frame;
    if (const std::string wrong =
            session.waitForFrame(kStretchedPicture,
                                 [&](const FrameRgb& f) {
                                     return compareRegion(f, model1, Rect{0, 0, 320, 200});
                                 });
        !wrong.empty()) {
        std::fprintf(stderr, "no selection page: %s\n", wrong.c_str());
        return 1;
    }
    std::printf("screen %dx%d, stretched full screen\n", kScreenWidth, kScreenHeight);
    printStartUp(session.game());
    std::printf("resident memory after start-up: %ld KiB\n", session.residentKib().value_or(-1));
    // Let the first pictures settle before sampling a standing page.
    std::this_thread::sleep_for(500ms);
    measureCpu("on the standing selection page", pid, 5s);

    // Key to screen on the selection page, where nothing else changes the picture: "4" and "6"
    // in turn go from model 1 to the blank page before it and back. An even number of presses
    // leaves model 1 for the race.
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::printf("presses spaced by 50 ms + a random part of 1/60 s (seed %u)\n", seed);
    const FramePixels blank = scriptedScreen({"4"}).frame;
    const auto changed = changedBlock(blank, model1);
    if (!changed || scriptedScreen({"4", "6"}).frame != model1) {
        std::fprintf(stderr, "the selection pages are not as expected\n");
        return 1;
    }
    {
        printKeyToScreen("on the selection page, the page turned",
                         measureKeyToScreen(session, (presses + 1) / 2 * 2, {model1, blank},
                                            *changed, random, XK_4, XK_6));
        // Back on model 1: its picture stands again before the countdown is measured.
        std::this_thread::sleep_for(300ms);
    }

    session.x().type(" ");
    const FramePixels three = countdownDigit('3');
    if (const std::string wrong =
            session.waitForFrame(kStretchedPicture,
                                 [&](const FrameRgb& f) {
                                     return compareRegion(f, three, Rect{0, 0, 8, 8});
                                 });
        !wrong.empty()) {
        std::fprintf(stderr, "no countdown: %s\n", wrong.c_str());
        return 1;
    }
    // Inside the three seconds of the countdown, clear of its first and last digit changes.
    std::this_thread::sleep_for(100ms);
    measureCpu("during the countdown", pid, 2500ms);
    const FramePixels one = countdownDigit('1');
    const std::string wrong = session.waitForFrame(kStretchedPicture, [&](const FrameRgb& f) {
        return compareRegion(f, one, Rect{0, 0, 8, 8}).empty() ? "still counting down" : "";
    });
    if (!wrong.empty()) {
        std::fprintf(stderr, "the race did not start: %s\n", wrong.c_str());
        return 1;
    }

    // Presentation rate and CPU while the race redraws by itself.
    const auto before = threadTimes(pid);
    const long long from = monotonicNs();
    std::this_thread::sleep_for(10s);
    const long long to = monotonicNs();
    const auto after = threadTimes(pid);
    const std::vector<long long> shown = stamps(session.game(), "presented", from, to);
    if (shown.size() < 2) {
        std::fprintf(stderr, "too few presentations: %zu\n", shown.size());
        return 1;
    }
    std::vector<double> intervals;
    for (std::size_t i = 1; i < shown.size(); ++i) {
        intervals.push_back(static_cast<double>(shown[i] - shown[i - 1]) / 1e6);
    }
    const double seconds = static_cast<double>(to - from) / 1e9;
    std::printf("in the race: presented %zu frames in %.2f s: %.2f frames per second\n",
                shown.size(), seconds, static_cast<double>(shown.size()) / seconds);
    printSpread("interval between presentations", intervals);
    printCpu("in the race", pid, before, after, seconds);

    session.x().tap(XK_Pause);
    std::this_thread::sleep_for(500ms);
    const long long pausedFrom = monotonicNs();
    measureCpu("while paused", pid, 5s);
    std::printf("presentations while paused: %zu\n",
                stamps(session.game(), "presented", pausedFrom, monotonicNs()).size());
    // A key that is not a move ends the pause and goes no further.
    session.x().tap(XK_5);
    std::this_thread::sleep_for(300ms);

    // Key to screen in the race: "6" and "4" in turn move the car between x 10 and 11, while
    // the race redraws itself more often than the window presents.
    const Rect car{10 - 1, 80 - 1, 19, 13};
    printKeyToScreen("in the race, the car moved",
                     measureKeyToScreen(session, presses,
                                        {carAlone(1, 10, 80), carAlone(1, 11, 80)}, car, random));
    std::printf("resident memory after %d more presses: %ld KiB\n", presses,
                session.residentKib().value_or(-1));
    session.x().sendDeleteWindow(session.window());
    session.game().waitExit(10s);
    return 0;
}

}  // namespace
}  // namespace racer::e2e

int main(int argc, char** argv) {
    const int presses = argc > 1 ? std::atoi(argv[1]) : 200;
    const std::string program = argc > 2 ? argv[2] : racer::e2e::kMetricsGameProgram;
    const std::vector<std::string> arguments(argv + std::min(argc, 3), argv + argc);
    try {
        return racer::e2e::run(std::max(presses, 1), program, arguments);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "window_metrics: %s\n", e.what());
        return 1;
    }
}
