// Verifying a recorded run on the headless backend, as --verify does: reading the file and
// replaying it with every checkpoint checked, per pass of the run.

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>
#include <variant>

#include "replay/engine/ReplayEngine.h"
#include "replay/format/ReplayFormat.h"

namespace racer {
namespace {

// An idle race of some 900 passes, recorded in a window.
std::string recordedRace() {
    std::ifstream in(RACER_TEST_RUNS_DIR "/idle-race-rival-level.rpl", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void BM_ReadReplay(benchmark::State& bench) {
    const std::string text = recordedRace();
    for (auto _ : bench) {
        benchmark::DoNotOptimize(parseReplay(text));
    }
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ReadReplay)->Unit(benchmark::kMicrosecond);

void BM_VerifyRecordedRace(benchmark::State& bench) {
    const auto parsed = parseReplay(recordedRace());
    if (!std::holds_alternative<Replay>(parsed)) {
        bench.SkipWithError("the recorded race cannot be read");
        return;
    }
    const Replay& replay = std::get<Replay>(parsed);
    std::uint64_t passes = 0;
    for (auto _ : bench) {
        const ReplayOutcome outcome = verifyReplay(replay);
        if (!outcome.matched()) {
            bench.SkipWithError("the recorded race does not verify");
            return;
        }
        passes += outcome.passes;
    }
    bench.counters["passes/s"] =
        benchmark::Counter(static_cast<double>(passes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VerifyRecordedRace)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace racer
