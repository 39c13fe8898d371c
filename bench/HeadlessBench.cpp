// The game on the headless backend: scripted keys, a clock that moves only when told, no window
// and no thread. What a replay verified without a display costs, pass by pass.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "game/GameLoop.h"
#include "game/core/GameState.h"
#include "platform/headless/ScriptedPlatform.h"

namespace racer {
namespace {

// From start-up to the race: model 1, then the countdown's three waits.
GamePhase startRace(GameState& state, ScriptedPlatform& platform) {
    platform.type(" ");
    GamePhase phase = runPhase(GamePhase::StartUp, state, platform);
    while (phase != GamePhase::BoostUpdate) {
        phase = runPhase(phase, state, platform);
    }
    return phase;
}

// One race pass per key: the player drives right and left along level 1, so the passes stay on
// one level and the rival drives on.
void BM_HeadlessPassPerKey(benchmark::State& bench) {
    ScriptedPlatform platform(12 * 3'600'000);
    platform.setMillisecondsPerPoll(1);
    GameState state;
    GamePhase phase = startRace(state, platform);
    std::int64_t passes = 0;
    for (auto _ : bench) {
        platform.type(passes % 200 < 100 ? "6" : "4");
        do {
            phase = runPhase(phase, state, platform);
        } while (phase != GamePhase::SceneRedraw);
        ++passes;
    }
    bench.SetItemsProcessed(passes);
}
BENCHMARK(BM_HeadlessPassPerKey)->Unit(benchmark::kMicrosecond);

// An idle pass: 20 000 empty polls, then the forced redraw.
void BM_HeadlessIdlePass(benchmark::State& bench) {
    ScriptedPlatform platform(12 * 3'600'000);
    GameState state;
    GamePhase phase = startRace(state, platform);
    for (auto _ : bench) {
        do {
            phase = runPhase(phase, state, platform);
        } while (phase != GamePhase::SceneRedraw);
    }
}
BENCHMARK(BM_HeadlessIdlePass)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace racer
