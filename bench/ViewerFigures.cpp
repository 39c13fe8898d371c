// The figures of the replay viewer, for the record, not a test: on a ten-minute idle race it
// prints
//   - how long replaying the whole run as fast as it can takes, against the run's own length
//     (the viewer's first run, which keeps its boundaries, and a plain verification beside it);
//   - the time of a seek to random boundaries, backward and forward interleaved (median, p95
//     and the longest), from the key to the frame standing in memory;
//   - what the kept boundaries cost in memory.
// Without a file it records the race headless: the first car taken, then no key at all, the
// clock moving a millisecond every 415 polls, about the pace a window's idle race polls at.
// Usage: viewer_figures [file [seeks]]
//        viewer_figures --write FILE [MINUTES [POLLS [VERSION]]]   (records the race into FILE,
//        and nothing else: ten minutes long unless told, the clock moving every POLLS polls, 415
//        unless told, in the current format version unless told; fewer polls make the same shape
//        of file sooner)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "game/GameLoop.h"
#include "game/core/GameState.h"
#include "platform/headless/ScriptedPlatform.h"
#include "replay/engine/ReplayEngine.h"
#include "replay/format/PackedReplay.h"
#include "replay/format/ReplayFormat.h"
#include "replay/format/ReplaySink.h"
#include "replay/recording/ReplayRecorder.h"
#include "replay/watching/ReplayTimeline.h"
#include "replay/watching/ReplayViewer.h"

namespace racer {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kRaceMs = 10 * 60 * 1000;
constexpr std::uint64_t kPollsPerMs = 415;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string recordIdleRace(std::uint64_t raceMs = kRaceMs, std::uint64_t pollsPerMs = kPollsPerMs,
                           int version = kReplayVersion) {
    ScriptedPlatform platform(10 * 3'600'000);
    std::uint64_t polls = 0;
    platform.onPoll = [&polls, pollsPerMs](ScriptedPlatform& p) {
        if (++polls % pollsPerMs == 0) {
            p.advanceMilliseconds(1);
        }
    };
    platform.emptyPolls(pollsPerMs * 700).type(" ").emptyPolls(pollsPerMs * raceMs);
    platform.endRunWhenScriptEnds();
    MemorySink sink;
    ReplayRecorder recorder(platform, sink, version);
    GameState state;
    try {
        runGame(state, recorder, [&recorder](GamePhase ran, GamePhase next, const GameState& s) {
            recorder.afterPhase(ran, next, s);
        });
    } catch (const ScriptedPlatform::ScriptEnded&) {
        // The script is used up: the recording ends here.
    }
    if (const auto failed = recorder.finish()) {
        std::fprintf(stderr, "viewer_figures: the recording failed: %s\n", failed->c_str());
        std::exit(1);
    }
    return sink.text();
}

struct Figures {
    std::vector<double> ms;

    void print(const char* what) {
        std::ranges::sort(ms);
        const auto at = [this](double q) {
            return ms[std::min(ms.size() - 1,
                               static_cast<std::size_t>(q * static_cast<double>(ms.size())))];
        };
        std::printf("  %-9s %4zu seeks: median %6.1f ms, p95 %6.1f ms, longest %6.1f ms\n", what,
                    ms.size(), at(0.5), at(0.95), ms.back());
    }
};

int run(int argc, char** argv) {
    std::string text;
    if (argc >= 3 && std::string(argv[1]) == "--write") {
        const std::uint64_t minutes = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 10;
        const std::uint64_t polls = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : kPollsPerMs;
        const int version = argc > 5 ? std::atoi(argv[5]) : kReplayVersion;
        if (minutes == 0 || polls == 0 || version < 1 || version > kReplayVersion) {
            std::fprintf(stderr,
                         "viewer_figures: --write FILE [MINUTES [POLLS [VERSION]]], all above 0, "
                         "the version at most %d\n",
                         kReplayVersion);
            return 2;
        }
        std::ofstream out(argv[2], std::ios::binary);
        out << recordIdleRace(minutes * 60 * 1000, polls, version);
        out.close();
        if (!out) {
            std::fprintf(stderr, "viewer_figures: %s cannot be written\n", argv[2]);
            return 1;
        }
        return 0;
    }
    if (argc > 1) {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "viewer_figures: %s cannot be read\n", argv[1]);
            return 1;
        }
        std::ostringstream read;
        read << in.rdbuf();
        text = read.str();
    } else {
        const Clock::time_point start = Clock::now();
        text = recordIdleRace();
        std::printf("recorded a ten-minute idle race headless in %.1f s: %zu KB\n",
                    msSince(start) / 1000, text.size() / 1024);
    }
    const int seeks = argc > 2 ? std::atoi(argv[2]) : 200;
    auto parsed = parseReplay(text);
    if (const auto* error = std::get_if<ReplayFileError>(&parsed)) {
        std::fprintf(stderr, "viewer_figures: line %d: %s\n", error->line, error->what.c_str());
        return 1;
    }
    const Replay replay = std::get<Replay>(std::move(parsed));
    const auto packed = std::make_shared<const PackedReplay>(replay);
    const ReplayTimeline timeline{*packed};
    std::printf("the run: %.1f s of recorded time, %llu passes, %zu inputs\n",
                static_cast<double>(timeline.totalMs()) / 1000,
                static_cast<unsigned long long>(timeline.boundaries() - 1), replay.inputs.size());
    const double megabyte = 1024.0 * 1024.0;
    std::printf(
        "held for watching: %.1f MB packed, %.2fx the file's %.1f MB (parsed lines take %.1f MB); "
        "its timeline %.1f MB\n",
        static_cast<double>(packed->bytes()) / megabyte,
        static_cast<double>(packed->bytes()) / static_cast<double>(text.size()),
        static_cast<double>(text.size()) / megabyte,
        static_cast<double>(replay.inputs.size() * sizeof(ReplayInput) +
                            replay.checkpoints.size() * sizeof(ReplayCheckpoint) +
                            replay.digests.size()) /
            megabyte,
        static_cast<double>(timeline.boundaries() * sizeof(std::uint64_t)) / megabyte);

    Clock::time_point start = Clock::now();
    const ReplayOutcome verified = verifyReplay(replay);
    const double verifyMs = msSince(start);
    std::printf("verifying it (as --verify does): %.0f ms, %s\n", verifyMs,
                describe(verified).c_str());

    HeadlessStage stage;
    ReplayViewer viewer(packed, stage);
    start = Clock::now();
    viewer.seekToEnd();
    const double wholeMs = msSince(start);
    std::printf(
        "the viewer's first run to the end, as fast as it can: %.0f ms, %.0fx the run's "
        "own length (%s)\n",
        wholeMs, static_cast<double>(timeline.totalMs()) / wholeMs,
        describe(viewer.outcome()).c_str());
    std::printf("kept boundaries: %zu, every %llu ms of recorded time, %.1f MB\n",
                viewer.snapshots(),
                static_cast<unsigned long long>(ReplayViewer::Options{}.snapshotEveryMs),
                static_cast<double>(viewer.snapshotBytes()) / megabyte);

    // A fresh viewer that takes what a viewer run ahead kept seeks to the end at once.
    {
        HeadlessStage freshStage;
        ReplayViewer fresh(packed, freshStage);
        HeadlessStage aheadStage;
        ReplayViewer ahead(fresh, aheadStage);
        ahead.seekToEnd();
        fresh.takeKept(std::move(ahead));
        start = Clock::now();
        fresh.seekToEnd();
        std::printf(
            "a fresh viewer's seek to the end: %.1f ms with the boundaries kept ahead, "
            "%.0f ms without\n",
            msSince(start), wholeMs);
    }

    // Random targets, each one before or after where the viewer stands, in turn.
    std::mt19937_64 random(20261214);
    Figures backward;
    Figures forward;
    const std::uint64_t last = timeline.boundaries() - 1;
    for (int i = 0; i < seeks; ++i) {
        const std::uint64_t here = viewer.boundary();
        const bool back = i % 2 == 0 ? here > 0 : here >= last;
        const std::uint64_t target =
            back ? std::uniform_int_distribution<std::uint64_t>(0, here - 1)(random)
                 : std::uniform_int_distribution<std::uint64_t>(here + 1, last)(random);
        start = Clock::now();
        viewer.seekToBoundary(target);
        (back ? backward : forward).ms.push_back(msSince(start));
    }
    std::printf("seeks to random boundaries, interleaved:\n");
    backward.print("backward");
    forward.print("forward");

    // Ten seconds back and forth, as the keys do.
    Figures tens;
    viewer.seekToMs(timeline.totalMs() / 2);
    for (int i = 0; i < seeks; ++i) {
        start = Clock::now();
        viewer.seekBy(i % 4 < 2 ? 10'000 : -10'000);
        tens.ms.push_back(msSince(start));
    }
    tens.print("by 10 s");
    return viewer.outcome().matched() || !viewer.ended() ? 0 : 1;
}

}  // namespace
}  // namespace racer

int main(int argc, char** argv) {
    return racer::run(argc, argv);
}
