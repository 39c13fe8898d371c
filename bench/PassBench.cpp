// One race pass against a floor of the work it cannot avoid, and the idle polling of InputWait.
//
// The floor does what every pass must do, in plain memory and plain loops: clear 64 000 bytes,
// take the same 321 clock readings with their reseeds and draws, write the same wall and car
// pixels, then hand the frame over (one copy and one exchange) and yield once, as InputWait's
// first poll does. Both run while a second thread takes the newest shown frame every 16 ms, as
// the window does.

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "game/core/CarCatalogue.h"
#include "game/core/GameState.h"
#include "game/course/LevelTable.h"
#include "game/course/SceneRedraw.h"
#include "game/race/PlayerControls.h"
#include "game/race/RivalDriver.h"
#include "platform/shared/GameClock.h"
#include "platform/shared/NumberConversions.h"
#include "platform/shared/Random.h"
#include "platform/shared/RunControl.h"
#include "platform/shared/ThreadedPlatform.h"
#include "replay/format/ReplaySink.h"
#include "replay/recording/ReplayRecorder.h"

namespace racer {
namespace {

// The desktop platform with the system's clocks, and the window's snapshot thread beside it.
class Desktop {
  public:
    Desktop() : platform_(GameClock::alignedToSecond(clockSource_), control_) {
        platform_.setScreenMode();
        snapshotter_ = std::jthread([this](const std::stop_token& stop) {
            while (!stop.stop_requested()) {
                benchmark::DoNotOptimize(platform_.windowLink().frames.latest().data());
                std::this_thread::sleep_for(std::chrono::milliseconds(16));
            }
        });
    }

    ThreadedPlatform& platform() { return platform_; }

  private:
    SystemClockSource clockSource_;
    RunControl control_;
    ThreadedPlatform platform_;
    std::jthread snapshotter_;  // last member: stops and joins before the platform goes
};

// Level 1 with both cars, as after the first LevelLoad, the countdown already shown.
GameState raceOnLevelOne(Platform& platform) {
    GameState state;
    const CarModel& player = kCarCatalogue[1];
    const CarModel& rival = kCarCatalogue[3];
    state.playerModel = static_cast<float>(player.number);
    state.playerX = 10;
    state.playerY = 80;
    state.playerBodyColor = static_cast<float>(player.bodyColor);
    state.playerCabinColor = static_cast<float>(player.cabinColor);
    state.playerGlassColor = static_cast<float>(player.glassColor);
    state.rivalModel = static_cast<float>(rival.number);
    state.rivalX = 10;
    state.rivalY = 40;
    state.rivalBodyColor = static_cast<float>(rival.bodyColor);
    state.rivalCabinColor = static_cast<float>(rival.cabinColor);
    state.rivalGlassColor = static_cast<float>(rival.glassColor);
    state.rivalLevel = 1;
    state.playerLevel = 1;
    state.countdownDone = 1;
    state.rivalPeriod = 3;
    levelLoad(state, platform);
    return state;
}

void BM_Pass(benchmark::State& bench) {
    Desktop desktop;
    ThreadedPlatform& platform = desktop.platform();
    const GameState start = raceOnLevelOne(platform);
    GameState state = start;
    for (auto _ : bench) {
        // Back to the start every pass, so the rival stays on level 1 beside the player.
        state.rivalX = start.rivalX;
        state.rivalY = start.rivalY;
        state.rivalLevel = start.rivalLevel;
        sceneRedraw(state, platform);
        wallSweep(state, platform);
        countdown(state, platform);
        boostUpdate(state, platform);
        rivalStep(state, platform);
        // InputWait's first poll, which hands the finished frame to the window: without it the
        // pass would draw a screen that nobody can see.
        benchmark::DoNotOptimize(platform.pollKey());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Pass)->Unit(benchmark::kMicrosecond);

// The same pass played through a recorder, as with --record: the calls counted, the clock lines
// and the digest after every phase (the frame hashed after SceneRedraw and WallSweep).
void BM_PassRecorded(benchmark::State& bench) {
    Desktop desktop;
    MemorySink sink;
    ReplayRecorder recorder(desktop.platform(), sink);
    const GameState start = raceOnLevelOne(recorder);
    GameState state = start;
    for (auto _ : bench) {
        state.rivalX = start.rivalX;
        state.rivalY = start.rivalY;
        state.rivalLevel = start.rivalLevel;
        recorder.afterPhase(GamePhase::SceneRedraw, sceneRedraw(state, recorder), state);
        recorder.afterPhase(GamePhase::WallSweep, wallSweep(state, recorder), state);
        recorder.afterPhase(GamePhase::Countdown, countdown(state, recorder), state);
        recorder.afterPhase(GamePhase::BoostUpdate, boostUpdate(state, recorder), state);
        recorder.afterPhase(GamePhase::RivalStep, rivalStep(state, recorder), state);
        benchmark::DoNotOptimize(recorder.pollKey());
        recorder.afterPhase(GamePhase::InputWait, GamePhase::SceneRedraw, state);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PassRecorded)->Unit(benchmark::kMicrosecond);

struct PixelWrite {
    std::size_t index;
    std::uint8_t colour;
};

// The car pixels of the pass's scene, read back once from a frame the game drew them into.
std::vector<PixelWrite> carPixels(ThreadedPlatform& platform, const GameState& state) {
    platform.clearScreen();
    drawCar(platform, state.playerModel, state.playerX, state.playerY, state.playerBodyColor,
            state.playerCabinColor, state.playerGlassColor);
    drawCar(platform, state.rivalModel, state.rivalX, state.rivalY, state.rivalBodyColor,
            state.rivalCabinColor, state.rivalGlassColor);
    std::vector<PixelWrite> pixels;
    for (int y = 0; y < kFrameHeight; ++y) {
        for (int x = 0; x < kFrameWidth; ++x) {
            if (const std::uint8_t c = platform.frame().pixel(x, y); c != 0) {
                pixels.push_back({static_cast<std::size_t>(y * kFrameWidth + x), c});
            }
        }
    }
    return pixels;
}

void BM_PassFloor(benchmark::State& bench) {
    Desktop desktop;
    ThreadedPlatform& platform = desktop.platform();
    const GameState state = raceOnLevelOne(platform);
    const std::vector<PixelWrite> cars = carPixels(platform, state);
    std::array<int, kFrameWidth> top{};
    std::array<int, kFrameWidth> bottom{};
    for (int x = 0; x < kFrameWidth; ++x) {
        const WallSpan span = levelRow(1)[static_cast<std::size_t>(segmentOfColumn(x))];
        top[static_cast<std::size_t>(x)] = span.top;
        bottom[static_cast<std::size_t>(x)] = span.bottom;
    }
    RandomGenerator generator;
    const GameClock& clock = platform.clock();
    std::vector<std::uint8_t> plain(kFramePixels);
    // Three buffers, as a triple buffer has: the one we fill next, the one in the middle, and
    // the one a reader would hold.
    std::array<std::vector<std::uint8_t>, 3> handOver{std::vector<std::uint8_t>(kFramePixels),
                                                      std::vector<std::uint8_t>(kFramePixels),
                                                      std::vector<std::uint8_t>(kFramePixels)};
    unsigned back = 0;
    std::atomic<unsigned> middle{2};
    for (auto _ : bench) {
        std::memset(plain.data(), 0, plain.size());
        for (const PixelWrite& p : cars) {
            plain[p.index] = p.colour;
        }
        for (int x = kFrameWidth - 1; x >= 0; --x) {
            generator.reseed(static_cast<double>(clock.readClock()));
            const auto colour = static_cast<std::uint8_t>(wholeBelow(generator.nextRandom(), 47));
            const auto column = static_cast<std::size_t>(x);
            for (int y = 1; y <= top[column]; ++y) {
                plain[static_cast<std::size_t>(y) * kFrameWidth + column] = colour;
            }
            for (int y = bottom[column]; y < kFrameHeight; ++y) {
                plain[static_cast<std::size_t>(y) * kFrameWidth + column] = colour;
            }
        }
        // The rival's boost draw.
        generator.reseed(static_cast<double>(clock.readClock()));
        benchmark::DoNotOptimize(wholeBelow(generator.nextRandom(), 200));
        // The hand-over to the window and InputWait's first yield.
        std::memcpy(handOver[back].data(), plain.data(), plain.size());
        back = middle.exchange(back, std::memory_order_acq_rel);
        std::this_thread::yield();
        benchmark::DoNotOptimize(handOver[back].data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PassFloor)->Unit(benchmark::kMicrosecond);

// InputWait with nothing typed: 20 000 polls, each yielding once, until the forced redraw.
void BM_IdlePollsToForcedRedraw(benchmark::State& bench) {
    Desktop desktop;
    ThreadedPlatform& platform = desktop.platform();
    GameState state = raceOnLevelOne(platform);
    for (auto _ : bench) {
        benchmark::DoNotOptimize(inputWait(state, platform));
    }
}
BENCHMARK(BM_IdlePollsToForcedRedraw)->Unit(benchmark::kMillisecond);

// The same polls through a recorder: what recording costs the idle pace, and so the rival's.
void BM_IdlePollsToForcedRedrawRecorded(benchmark::State& bench) {
    Desktop desktop;
    MemorySink sink;
    ReplayRecorder recorder(desktop.platform(), sink);
    GameState state = raceOnLevelOne(recorder);
    for (auto _ : bench) {
        benchmark::DoNotOptimize(inputWait(state, recorder));
    }
}
BENCHMARK(BM_IdlePollsToForcedRedrawRecorded)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace racer
