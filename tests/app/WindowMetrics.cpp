// Measures the window of the real program in a virtual X server and prints the figures:
//   - frames presented per second and the spread of the intervals between them, from the
//     presentation hook of the measuring build of the game;
//   - the time from a key press (sent with XTest) to the first picture in the window that
//     shows the car moved (read back with XGetImage), over many presses;
//   - the CPU time of each of the game's threads (the window thread is the main thread);
//   - the game's resident memory after start-up and after the measurements.
// Usage: window_metrics [presses]   (default 200)

#include <X11/keysym.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numeric>
#include <sstream>
#include <string>
#include <thread>

#include "tests/app/GameScreens.h"
#include "tests/app/GameSession.h"

namespace racer::e2e {
namespace {

long long monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto at =
        static_cast<std::size_t>(std::lround(p * static_cast<double>(values.size() - 1)));
    return values[at];
}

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

// CPU seconds (user + system) of every thread of `pid`, by thread id.
std::map<int, ThreadTimes> threadTimes(pid_t pid) {
    std::map<int, ThreadTimes> times;
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream stat(entry.path() / "stat");
        // One line; getline also keeps GCC's optimiser from a false null-dereference warning.
        std::string text;
        std::getline(stat, text);
        const auto open = text.find('(');
        const auto close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos) {
            continue;
        }
        std::istringstream rest(text.substr(close + 2));
        std::vector<std::string> fields((std::istream_iterator<std::string>(rest)),
                                        std::istream_iterator<std::string>());
        // Fields after the name start at field 3 (state); utime and stime are fields 14 and 15.
        const double utime = std::stod(fields.at(11));
        const double stime = std::stod(fields.at(12));
        times[std::stoi(entry.path().filename().string())] = {
            text.substr(open + 1, close - open - 1), (utime + stime) / tick};
    }
    return times;
}

std::vector<long long> presentations(const Process& game, long long from, long long to) {
    std::vector<long long> stamps;
    std::istringstream lines(game.standardError());
    std::string word;
    long long stamp = 0;
    while (lines >> word >> stamp) {
        if (word == "presented" && stamp >= from && stamp <= to) {
            stamps.push_back(stamp);
        }
    }
    return stamps;
}

int run(int presses) {
    GameSession session(GameSession::Options{.program = RACER_METRICS_GAME});
    if (const std::string wrong = session.waitForGeometry(kFullScreen); !wrong.empty()) {
        std::fprintf(stderr, "%s\n", wrong.c_str());
        return 1;
    }
    if (const std::string wrong = session.startRace(); !wrong.empty()) {
        std::fprintf(stderr, "%s\n", wrong.c_str());
        return 1;
    }
    const pid_t pid = session.game().pid();
    std::printf("screen %dx%d, stretched full screen; the race is running\n", kScreenWidth,
                kScreenHeight);
    std::printf("resident memory after start-up: %ld KiB\n", session.residentKib().value_or(-1));

    // Presentation rate and the window thread's CPU while the race redraws by itself.
    const auto before = threadTimes(pid);
    const long long from = monotonicNs();
    std::this_thread::sleep_for(10s);
    const long long to = monotonicNs();
    const auto after = threadTimes(pid);
    const std::vector<long long> stamps = presentations(session.game(), from, to);
    if (stamps.size() < 2) {
        std::fprintf(stderr, "too few presentations: %zu\n", stamps.size());
        return 1;
    }
    std::vector<double> intervals;
    for (std::size_t i = 1; i < stamps.size(); ++i) {
        intervals.push_back(static_cast<double>(stamps[i] - stamps[i - 1]) / 1e6);
    }
    const double seconds = static_cast<double>(to - from) / 1e9;
    std::printf("presented %zu frames in %.2f s: %.2f frames per second\n", stamps.size(), seconds,
                static_cast<double>(stamps.size()) / seconds);
    printSpread("interval between presentations", intervals);
    for (const auto& [tid, t] : after) {
        const auto was = before.find(tid);
        const double used = t.cpuSeconds - (was == before.end() ? 0.0 : was->second.cpuSeconds);
        std::printf("CPU of thread %d (%s%s): %.1f%% of one core\n", tid, t.name.c_str(),
                    tid == pid ? ", the window thread" : "", 100.0 * used / seconds);
    }

    // Key to screen: "6" and "4" in turn move the car between x 10 and 11; each press is timed
    // until the window shows the car at its new place.
    const Rect car{(10 - 1) * 4, (80 - 1) * 3, 19 * 4, 13 * 3};
    const std::array<FramePixels, 2> shown = {carAlone(1, 10, 80), carAlone(1, 11, 80)};
    const auto showsCarAt = [&](const Image& image, int which) {
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                const int fx = (car.x + x) / 4;
                const int fy = (car.y + y) / 3;
                const auto index = static_cast<std::size_t>(fy * kFrameWidth + fx);
                if (image.at(x, y) != paletteRgb()[shown[static_cast<std::size_t>(which)][index]]) {
                    return false;
                }
            }
        }
        return true;
    };
    std::vector<double> latencies;
    int lost = 0;
    for (int i = 0; i < presses; ++i) {
        const int target = (i + 1) % 2;
        std::this_thread::sleep_for(50ms);
        const long long pressed = monotonicNs();
        session.x().tap(target == 1 ? XK_6 : XK_4);
        const bool seen = waitFor(
            [&] {
                const auto image = session.x().capture(session.window(), car);
                return image && showsCarAt(*image, target);
            },
            5s, 0ms);
        if (!seen) {
            ++lost;
            continue;
        }
        latencies.push_back(static_cast<double>(monotonicNs() - pressed) / 1e6);
    }
    printSpread("key press to the car shown moved", latencies);
    if (lost > 0) {
        std::printf("presses never seen: %d\n", lost);
    }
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
    try {
        return racer::e2e::run(std::max(presses, 1));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "window_metrics: %s\n", e.what());
        return 1;
    }
}
