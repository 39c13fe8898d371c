#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>

#include "game/course/LevelTable.h"
#include "platform/shared/GameClock.h"
#include "platform/shared/NumberConversions.h"
#include "platform/shared/Random.h"
#include "platform/shared/Screen.h"

namespace racer {
namespace {

void drawLineCase(benchmark::State& state, float x1, float y1, float x2, float y2, int pixels) {
    Screen screen;
    screen.setScreenMode();
    int color = 1;
    for (auto _ : state) {
        screen.drawLine(x1, y1, x2, y2, color);
        color = (color + 1) & 0xFF;
    }
    state.SetItemsProcessed(state.iterations() * pixels);
    benchmark::DoNotOptimize(screen.frame().pixel(0, 0));
}

void BM_DrawLineHorizontal(benchmark::State& state) {
    drawLineCase(state, 0, 100, 319, 100, 320);
}
void BM_DrawLineVertical(benchmark::State& state) {
    drawLineCase(state, 160, 0, 160, 199, 200);
}
void BM_DrawLineSlanted(benchmark::State& state) {
    drawLineCase(state, 0, 0, 319, 199, 320);
}
// Both ends far outside; clipped to (0,100)-(319,199)-ish before drawing.
void BM_DrawLineClipped(benchmark::State& state) {
    drawLineCase(state, -1000, -300, 1400, 700, 320);
}
// A bottom wall column as the game draws it: from below the frame up to the wall's edge.
void BM_DrawLineWallColumn(benchmark::State& state) {
    drawLineCase(state, 40, 300, 40, 106, 94);
}

BENCHMARK(BM_DrawLineHorizontal);
BENCHMARK(BM_DrawLineVertical);
BENCHMARK(BM_DrawLineSlanted);
BENCHMARK(BM_DrawLineClipped);
BENCHMARK(BM_DrawLineWallColumn);

// One pass's drawing of level 1: a clear, then 320 wall columns, top wall from row 1 down to its
// edge and bottom wall from row 300 (clipped) up to its edge.
void drawLevelFrame(Screen& screen, const auto& columnColor) {
    screen.clearScreen();
    for (int x = 0; x < kFrameWidth; ++x) {
        const WallSpan span = levelRow(1)[static_cast<std::size_t>(segmentOfColumn(x))];
        const int color = columnColor();
        const auto column = static_cast<float>(x);
        screen.drawLine(column, 1, column, static_cast<float>(span.top), color);
        screen.drawLine(column, 300, column, static_cast<float>(span.bottom), color);
    }
}

void BM_LevelFrame(benchmark::State& state) {
    Screen screen;
    screen.setScreenMode();
    int color = 0;
    for (auto _ : state) {
        drawLevelFrame(screen, [&color] { return color = (color + 1) & 0xFF; });
    }
    benchmark::DoNotOptimize(screen.frame().pixel(0, 1));
}
BENCHMARK(BM_LevelFrame);

// The same with what the game does before each column: a clock reading, a reseed and a draw.
void BM_LevelFrameWithClockAndRandom(benchmark::State& state) {
    SystemClockSource source;
    const GameClock clock(source, 0, 43'200'000);
    RandomGenerator random;
    Screen screen;
    screen.setScreenMode();
    for (auto _ : state) {
        drawLevelFrame(screen, [&] {
            random.reseed(static_cast<double>(clock.readClock()));
            return roundToIndex(wholeBelow(random.nextRandom(), 200));
        });
    }
    benchmark::DoNotOptimize(screen.frame().pixel(0, 1));
}
BENCHMARK(BM_LevelFrameWithClockAndRandom);

// What the window thread does about 60 times a second.
void BM_FrameSnapshot(benchmark::State& state) {
    Screen screen;
    screen.setScreenMode();
    FramePixels copy{};
    for (auto _ : state) {
        screen.frame().snapshot(copy);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kFramePixels));
}
BENCHMARK(BM_FrameSnapshot);

void BM_PrintTextRow(benchmark::State& state) {
    Screen screen;
    screen.setScreenMode();
    const std::string row(kTextColumns, 'W');
    for (auto _ : state) {
        screen.locateCursor(12, 1);
        screen.printText(row);
    }
    state.SetItemsProcessed(state.iterations() * kTextColumns);
}
BENCHMARK(BM_PrintTextRow);

}  // namespace
}  // namespace racer
