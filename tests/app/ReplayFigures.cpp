// The figures of replays, for the record, not a test: records a race of the given length for
// real (the program with --record in its own virtual X server: the first car taken, then no key
// at all, the race idling, which makes the most passes a second) and prints
//   - the size of the file, and its passes and keys;
//   - the time --verify takes for it (median and spread of a few runs);
//   - the time from starting --replay of it to its first picture in the window (median of a
//     few starts, from the measuring build's stamps).
// Usage: replay_figures [minutes [file]]   (default 10 minutes; an existing file is measured
// without recording it again)

#include <X11/keysym.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/app/GameSession.h"
#include "tests/app/Programs.h"

namespace racer::e2e {
namespace {

constexpr int kRuns = 5;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

long long stamp(const Process& game, std::string_view step) {
    std::istringstream lines(game.standardError());
    std::string word;
    long long at = 0;
    while (lines >> word >> at) {
        if (word == step) {
            return at;
        }
    }
    return -1;
}

void record(const std::string& file, int minutes) {
    std::printf("recording %d minutes of an idle race into %s\n", minutes, file.c_str());
    GameSession session(GameSession::Options{.arguments = {"--record", file}});
    if (const std::string wrong = session.startRace(); !wrong.empty()) {
        std::fprintf(stderr, "%s\n", wrong.c_str());
        std::exit(1);
    }
    std::this_thread::sleep_for(std::chrono::minutes(minutes));
    session.x().tap(XK_F4, {XK_Alt_L});
    const auto status = session.game().waitExit(15s);
    if (!status || describeStatus(*status) != "exit code 0") {
        std::fprintf(stderr, "the game did not end well\n");
        std::exit(1);
    }
}

void verifyTimes(const std::string& file) {
    std::vector<double> seconds;
    std::string said;
    for (int i = 0; i < kRuns; ++i) {
        Process verify(Process::Options{.argv = {kGameProgram, "--verify", file},
                                        .environment = {{"DISPLAY", std::nullopt}}});
        const auto status = verify.waitExit(600s);
        seconds.push_back(std::chrono::duration<double>(Clock::now() - verify.startedAt()).count());
        said = verify.standardOutput() + verify.standardError();
        if (!status || describeStatus(*status) != "exit code 0") {
            std::printf("--verify failed: %s", said.c_str());
            return;
        }
    }
    std::printf("%s", said.c_str());
    std::printf("--verify: median %.2f s (from %.2f to %.2f s) of %d runs\n", median(seconds),
                *std::min_element(seconds.begin(), seconds.end()),
                *std::max_element(seconds.begin(), seconds.end()), kRuns);
}

void replayStartUp(const std::string& file) {
    std::vector<double> ms;
    for (int i = 0; i < kRuns; ++i) {
        GameSession session(
            GameSession::Options{.program = kMetricsGameProgram, .arguments = {"--replay", file}});
        long long picture = -1;
        waitFor(
            [&] {
                picture = stamp(session.game(), "first-picture");
                return picture >= 0;
            },
            60s);
        const long long started = stamp(session.game(), "started");
        const long long spawned = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                      session.game().startedAt().time_since_epoch())
                                      .count();
        if (picture < 0 || started < 0) {
            std::printf("--replay: no first picture\n");
            return;
        }
        ms.push_back(static_cast<double>(picture - spawned) / 1e6);
    }
    std::printf(
        "--replay: start to first picture, median %.1f ms (from %.1f to %.1f) of %d "
        "starts\n",
        median(ms), *std::min_element(ms.begin(), ms.end()),
        *std::max_element(ms.begin(), ms.end()), kRuns);
}

}  // namespace
}  // namespace racer::e2e

int main(int argc, char** argv) {
    const int minutes = argc > 1 ? std::atoi(argv[1]) : 10;
    std::string file = argc > 2 ? argv[2] : "";
    if (minutes <= 0) {
        std::fprintf(stderr, "usage: replay_figures [minutes [file]]\n");
        return 2;
    }
    if (file.empty()) {
        file = (std::filesystem::temp_directory_path() /
                ("racer-race-" + std::to_string(minutes) + "min.rpl"))
                   .string();
    }
    if (!std::filesystem::exists(file)) {
        racer::e2e::record(file, minutes);
    }
    std::printf("%s: %ju bytes\n", file.c_str(),
                static_cast<std::uintmax_t>(std::filesystem::file_size(file)));
    racer::e2e::verifyTimes(file);
    racer::e2e::replayStartUp(file);
    return 0;
}
