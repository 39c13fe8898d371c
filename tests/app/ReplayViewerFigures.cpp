// The figures of the replay viewer in the window, for the record, not a test. For each file, in
// its own virtual X server:
//   - the time from a seek key (sent with XTest) to the window presenting the frame it lands on
//     (from the measuring build's presentation stamps: the last one once the title names the
//     new pass and the window has gone quiet), with the replay paused: Right and Left (10 s forward
//     and back, alternating and walking through the run), End and Home; median, p95 and longest of
//     each, and of all the seeks forward and all back. First the seek to the end right after the
//     start, while the viewer still runs through the file to keep its boundaries, then the rest
//     once it is done;
//   - the wall time of the whole replay at --speed 16 and --speed max (or at each --speed
//     given: 1 keeps the recorded pace when that time is the recorded length) against its own
//     length, from the start of the program to the end line on its standard output.
// Usage: replay_viewer_figures [--rounds N] [--no-speeds] [--speed X]... FILE...   (N rounds of
// Right, Right, Left, and End and Home, default 24)
//        replay_viewer_figures --screenshot FILE TIME PPM   (the screen under a window manager,
// the window in its window mode showing FILE paused at TIME, written as PPM)

#include <X11/keysym.h>
#include <time.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "replay/format/ReplayFile.h"
#include "replay/format/ReplayFormat.h"
#include "replay/watching/ReplayTimeline.h"
#include "tests/app/GameSession.h"
#include "tests/app/Programs.h"
#include "tests/app/Spread.h"

namespace racer::e2e {
namespace {

void printSpread(const std::string& what, const std::vector<double>& ms) {
    if (ms.empty()) {
        std::printf("  %-28s none\n", what.c_str());
        return;
    }
    std::printf("  %-28s %3zu seeks: median %7.1f ms, p95 %7.1f ms, longest %7.1f ms\n",
                what.c_str(), ms.size(), percentile(ms, 0.5), percentile(ms, 0.95),
                *std::max_element(ms.begin(), ms.end()));
}

// The "presented" stamps of the measuring build after `afterNs`.
std::vector<long long> presentedAfter(const Process& game, long long afterNs) {
    std::istringstream lines(game.standardError());
    std::vector<long long> stamps;
    std::string word;
    long long at = 0;
    while (lines >> word >> at) {
        if (word == "presented" && at > afterNs) {
            stamps.push_back(at);
        }
    }
    return stamps;
}

// The processor time of all the threads of `pid`, in nanoseconds.
long long processorNs(pid_t pid) {
    long long total = 0;
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        long long ns = 0;
        schedstat >> ns;
        total += ns;
    }
    return total;
}

// "Passage Racer: FILE: 1:15 / 10:03, pass 812 of 32846, 1x, paused": the pass and the times.
struct Title {
    std::string text;
    std::optional<std::uint64_t> pass;
    std::uint64_t seconds = 0;
    std::uint64_t totalSeconds = 0;
    bool paused = false;
};

std::uint64_t secondsOf(std::string_view text) {
    const std::size_t colon = text.find(':');
    std::uint64_t minutes = 0;
    std::uint64_t seconds = 0;
    std::from_chars(text.data(), text.data() + colon, minutes);
    std::from_chars(text.data() + colon + 1, text.data() + text.size(), seconds);
    return minutes * 60 + seconds;
}

Title readTitle(GameSession& session) {
    Title title;
    title.text = session.x().title(session.window()).value_or("");
    const std::size_t passAt = title.text.rfind(", pass ");
    const std::size_t slash = title.text.rfind(" / ");
    if (passAt == std::string::npos || slash == std::string::npos) {
        return title;
    }
    std::uint64_t pass = 0;
    std::from_chars(title.text.data() + passAt + 7, title.text.data() + title.text.size(), pass);
    title.pass = pass;
    const std::size_t timeAt = title.text.rfind(": ", slash) + 2;
    title.seconds = secondsOf(std::string_view(title.text).substr(timeAt, slash - timeAt));
    title.totalSeconds =
        secondsOf(std::string_view(title.text).substr(slash + 3, passAt - slash - 3));
    title.paused = title.text.ends_with(", paused");
    return title;
}

struct Seek {
    const char* name;
    KeySymbol key;
    bool forward;
};

constexpr Seek kRight{"Right (10 s forward)", XK_Right, true};
constexpr Seek kLeft{"Left (10 s back)", XK_Left, false};
constexpr Seek kEnd{"End", XK_End, true};
constexpr Seek kHome{"Home", XK_Home, false};

class SeekFigures {
  public:
    explicit SeekFigures(GameSession& session) : session_(session) {}

    // Presses the key and waits until the title has changed; the time to the first presentation
    // after the press, or nothing when the seek did not land.
    std::optional<double> seek(const Seek& seek) {
        const Title before = readTitle(session_);
        const long long pressed = monotonicNs();
        session_.x().tap(seek.key);
        Title after;
        // Landed: on another pass, or at the end, where the title tells how the replay ended.
        const bool toEnd = seek.key == XK_End;
        const bool landed = waitFor(
            [&] {
                after = readTitle(session_);
                return toEnd ? !after.pass && !after.text.empty()
                             : after.pass && after.pass != before.pass;
            },
            60s, 1ms);
        if (!landed) {
            std::printf("  %s from \"%s\" did not land\n", seek.name, before.text.c_str());
            return std::nullopt;
        }
        // Paused, the window presents nothing but the landed frame, which may come a little
        // after the title: the last presentation once the window has been quiet for a while.
        std::vector<long long> presented;
        long long quietSince = monotonicNs();
        std::size_t seen = 0;
        waitFor(
            [&] {
                presented = presentedAfter(session_.game(), pressed);
                if (presented.size() != seen) {
                    seen = presented.size();
                    quietSince = monotonicNs();
                }
                return !presented.empty() && monotonicNs() - quietSince > 100'000'000;
            },
            5s, 2ms);
        if (presented.empty()) {
            std::printf("  %s: no presentation after the key\n", seek.name);
            return std::nullopt;
        }
        last_ = after;
        const double ms = static_cast<double>(presented.back() - pressed) / 1e6;
        byName_[seek.name].push_back(ms);
        (seek.forward ? forward_ : back_).push_back(ms);
        return ms;
    }

    [[nodiscard]] const Title& last() const { return last_; }

    void print() const {
        for (const Seek& seek : {kRight, kLeft, kEnd, kHome}) {
            const auto found = byName_.find(seek.name);
            printSpread(seek.name, found == byName_.end() ? std::vector<double>{} : found->second);
        }
        printSpread("all forward", forward_);
        printSpread("all back", back_);
    }

  private:
    GameSession& session_;
    Title last_;
    std::map<std::string, std::vector<double>> byName_;
    std::vector<double> forward_;
    std::vector<double> back_;
};

void measureSeeks(const std::string& file, int rounds) {
    std::printf("%s: seek key to the presented frame, paused\n", file.c_str());
    GameSession session(
        GameSession::Options{.program = kMetricsGameProgram, .arguments = {"--replay", file}});
    session.x().tap(XK_Pause);
    if (!waitFor([&] { return readTitle(session).paused; }, 30s)) {
        std::printf("  the replay did not pause: \"%s\"\n", readTitle(session).text.c_str());
        return;
    }
    const long long started = monotonicNs();
    // Paused within a pass, a request first runs the pass out, and that shows a frame: one step
    // first, so that every seek measured goes from a pass boundary.
    SeekFigures first(session);
    first.seek(Seek{"step", XK_period, true});
    if (const auto ms = first.seek(kEnd)) {
        std::printf("  End right after the start, the file not yet run through: %.1f ms\n", *ms);
    }
    // The viewer's run through the file is done when the paused program stands still.
    long long before = processorNs(session.game().pid());
    long long lookedAt = monotonicNs();
    waitFor(
        [&] {
            const long long at = monotonicNs();
            if (at - lookedAt < 400'000'000) {
                return false;
            }
            // Less than a tenth of a processor over the last look.
            const long long now = processorNs(session.game().pid());
            const bool still = (now - before) * 10 < at - lookedAt;
            before = now;
            lookedAt = at;
            return still;
        },
        300s, 100ms);
    std::printf("  the program stood still %.1f s after the start\n",
                static_cast<double>(monotonicNs() - started) / 1e9);

    SeekFigures figures(session);
    // From the start: two forward, one back, walking on through the run; near its end, back to
    // the start. Then the ends.
    figures.seek(kHome);
    for (int round = 0; round < rounds; ++round) {
        for (const Seek* seek : {&kRight, &kRight, &kLeft}) {
            const Title& at = figures.last();
            if (seek->forward && at.pass && at.seconds + 12 >= at.totalSeconds) {
                figures.seek(kHome);
            }
            figures.seek(*seek);
        }
    }
    for (int round = 0; round < std::max(rounds / 4, 5); ++round) {
        figures.seek(kEnd);
        figures.seek(kHome);
    }
    figures.print();
}

// How long the recording lasts, in seconds.
double recordedSeconds(const std::string& file) {
    auto replay = readReplayFile(file);
    if (const auto* error = std::get_if<std::string>(&replay)) {
        std::printf("%s\n", error->c_str());
        return 0;
    }
    return static_cast<double>(ReplayTimeline(std::get<PackedReplay>(replay)).totalMs()) / 1000;
}

// Under a window manager, in the window mode, paused at `at`: the whole screen, title bar and
// all, as a PPM file, and the title.
void screenshot(const std::string& file, const std::string& at, const std::string& ppm) {
    GameSession session(GameSession::Options{.windowManager = true,
                                             .arguments = {"--replay", file, "--start", at}});
    // The replay's start goes full screen first, as the game does.
    if (const std::string wrong = session.waitForGeometry(kFullScreen); !wrong.empty()) {
        std::printf("not full screen: %s\n", wrong.c_str());
    }
    session.x().tap(XK_Pause);
    // On to the end of the pass, its walls drawn whole.
    session.x().tap(XK_period);
    for (int i = 0; i < 4; ++i) {
        session.x().tap(XK_Return, {XK_Alt_L});
    }
    waitFor(
        [&] {
            const auto g = session.x().geometry(session.window());
            return g && g->width == 640 && g->height == 400 && readTitle(session).paused;
        },
        20s);
    // Time for the window manager to draw the new title in its frame, which nothing tells.
    std::this_thread::sleep_for(1s);
    session.x().sync();
    if (const auto image = session.x().captureScreen(Rect{0, 0, 800, 500})) {
        savePpm(*image, ppm);
    }
    std::printf("%s: the title: \"%s\"\n", ppm.c_str(), readTitle(session).text.c_str());
}

void measureSpeed(const std::string& file, const char* speed, double recorded) {
    GameSession session(GameSession::Options{.arguments = {"--replay", file, "--speed", speed}});
    std::string line;
    waitFor(
        [&] {
            line = session.game().standardOutput();
            return !line.empty();
        },
        3600s, 20ms);
    const double seconds =
        std::chrono::duration<double>(Clock::now() - session.game().startedAt()).count();
    std::printf(
        "  --speed %-4s %7.1f s from the start to the end line (%.1f times the recorded "
        "pace): %s",
        speed, seconds, recorded / seconds, line.c_str());
}

}  // namespace
}  // namespace racer::e2e

int main(int argc, char** argv) {
    int rounds = 24;
    bool speeds = true;
    std::vector<std::string> speedsAsked;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--rounds" && i + 1 < argc) {
            rounds = std::atoi(argv[++i]);
        } else if (argument == "--speed" && i + 1 < argc) {
            speedsAsked.emplace_back(argv[++i]);
        } else if (argument == "--screenshot" && i + 3 < argc) {
            // FILE TIME PPM: a picture of the screen, then nothing else.
            racer::e2e::screenshot(argv[i + 1], argv[i + 2], argv[i + 3]);
            return 0;
        } else if (argument == "--no-speeds") {
            speeds = false;
        } else {
            files.emplace_back(argument);
        }
    }
    if (files.empty() || rounds <= 0) {
        std::fprintf(stderr,
                     "usage: replay_viewer_figures [--rounds N] [--no-speeds] [--speed X]... "
                     "FILE...\n");
        return 2;
    }
    for (const std::string& file : files) {
        if (!std::filesystem::exists(file)) {
            std::fprintf(stderr, "replay_viewer_figures: %s: no such file\n", file.c_str());
            return 1;
        }
        racer::e2e::measureSeeks(file, rounds);
        if (speeds) {
            const double recorded = racer::e2e::recordedSeconds(file);
            std::printf("%s: the whole replay, %.1f s of recorded time\n", file.c_str(), recorded);
            if (speedsAsked.empty()) {
                speedsAsked = {"16", "max"};
            }
            for (const std::string& speed : speedsAsked) {
                racer::e2e::measureSpeed(file, speed.c_str(), recorded);
            }
        }
    }
    return 0;
}
