// Drives the whole game with arbitrary keys, clock steps and far-off car positions, and checks
// after every phase what must always hold: every number whole, the rival's ranges, the levels, the
// wall colours, and that every pixel of a race screen belongs to a wall of its column or lies
// inside a car.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/GameLoop.h"
#include "game/core/GameState.h"
#include "game/course/LevelTable.h"
#include "platform/headless/ScriptedPlatform.h"
#include "platform/shared/KeyDown.h"

namespace racer {
namespace {

// Work per input stays small: a few hundred passes, and empty polls bounded so that an input
// cannot spend all its time counting towards forced redraws.
constexpr int kMostPasses = 300;
constexpr std::uint64_t kMostEmptyPolls = 120'000;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

void require(bool holds, const char* what) {
    if (!holds) {
        fail(what);
    }
}

bool whole(float v) {
    return std::isfinite(v) && std::floor(v) == v;
}

bool wholeIn(float v, float low, float high) {
    return whole(v) && v >= low && v <= high;
}

class Bytes {
  public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    [[nodiscard]] bool empty() const { return at_ >= size_; }
    std::uint8_t next() { return at_ < size_ ? data_[at_++] : std::uint8_t{0}; }
    std::uint32_t next32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v = (v << 8) | next();
        }
        return v;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// A clock step to make at the start of a given poll.
struct ClockStep {
    std::uint64_t poll;
    std::uint32_t ms;
};

// Builds the key script from the bytes; returns the clock steps in poll order. Every key goes
// down the key path a window's keys take, so that its translation and the pause rule run with
// the game: the keypad's digits, a display change, Pause and the key that ends it, and the key
// that ends the program, which ends the run.
std::vector<ClockStep> buildScript(Bytes& bytes, ScriptedPlatform& platform) {
    static constexpr std::array<KeyDown, 4> kMoveKeys{KeyDown::typed('8'), KeyDown::typed('2'),
                                                      KeyDown::typed('4'), KeyDown::typed('6')};
    static constexpr std::array<KeyDown, 8> kOtherKeys{
        KeyDown::typed(' '),
        KeyDown::typed('5'),
        KeyDown::named(Key::Up),
        KeyDown::typed('a'),
        KeyDown::typed('6', {}, true),
        KeyDown::named(Key::Pause),
        KeyDown::named(Key::Enter, {.alt = true}),
        KeyDown::named(Key::Pause, {.ctrl = true}),
    };
    std::vector<ClockStep> steps;
    std::uint64_t polls = 0;
    std::uint64_t emptyPolls = 0;
    // The selection: page on to one of the four models and take it.
    const int pages = bytes.next() % 4;
    platform.press(KeyDown::typed('6'), pages).press(KeyDown::typed(' '));
    polls += static_cast<std::uint64_t>(pages) + 1;
    while (!bytes.empty()) {
        const std::uint8_t b = bytes.next();
        const int arg = b >> 3;
        switch (b & 7) {
            case 0:
            case 1:
            case 2:
            case 3:
                platform.press(kMoveKeys[b & 3], 1 + arg);
                polls += static_cast<std::uint64_t>(1 + arg);
                break;
            case 4:
                platform.press(kOtherKeys[static_cast<std::size_t>(arg) % kOtherKeys.size()]);
                polls += 1;
                break;
            case 5: {
                // Up to 21 701 polls: enough to reach the idle limit.
                const auto count = static_cast<std::uint64_t>(1 + arg * 700);
                if (emptyPolls + count > kMostEmptyPolls) {
                    break;
                }
                emptyPolls += count;
                platform.emptyPolls(count);
                polls += count;
                break;
            }
            case 6:
                steps.push_back({polls + 1, static_cast<std::uint32_t>(arg) * 997});
                break;
            default:
                // Jumps of about 46 minutes: across midnight within a few steps.
                steps.push_back({polls + 1, static_cast<std::uint32_t>(arg) * 2'790'000});
                break;
        }
    }
    platform.endRunWhenScriptEnds();
    return steps;
}

struct Box {
    double left;
    double top;
    bool contains(int x, int y) const {
        return x >= left && x <= left + 15 && y >= top && y <= top + 10;
    }
};

// After WallSweep: rows 1..top and bottom..199 of each column in one colour, row 0 and the
// passage blank except inside a car's box. Also catches a write that wrapped round the frame.
// Not instrumented: its per-pixel comparisons would dominate the run and guide nothing.
__attribute__((no_sanitize("coverage"))) void checkRaceScreen(const GameState& state,
                                                              const ScriptedPlatform& platform) {
    const LevelRow& row = levelRow(static_cast<int>(state.playerLevel));
    const Box player{static_cast<double>(state.playerX), static_cast<double>(state.playerY)};
    const Box rival{static_cast<double>(state.rivalX), static_cast<double>(state.rivalY)};
    const bool rivalShown = state.rivalLevel == state.playerLevel;
    FramePixels snapshot{};
    platform.frame().snapshot(snapshot);
    const std::uint8_t* const frame = snapshot.data();
    for (int x = 0; x < kFrameWidth; ++x) {
        const WallSpan span = row[static_cast<std::size_t>(segmentOfColumn(x))];
        const std::uint8_t colour = frame[kFrameWidth + x];
        require(colour <= 46, "wall colour above 46");
        for (int y = 0; y < kFrameHeight; ++y) {
            const std::uint8_t pixel = frame[y * kFrameWidth + x];
            if ((y >= 1 && y <= span.top) || y >= span.bottom) {
                require(pixel == colour, "wall column not in one colour");
            } else if (pixel != 0) {
                require(player.contains(x, y) || (rivalShown && rival.contains(x, y)),
                        "pixel drawn outside the walls and the cars");
            }
        }
    }
}

void checkAfter(GamePhase phase, const GameState& state, const ScriptedPlatform& platform) {
    // Every number of the record stays whole, so that all arithmetic on it is exact.
    for (const GameStateNumber& field : kGameStateNumbers) {
        if (!whole(state.*field.member)) {
            std::fprintf(stderr, "invariant broken: %.*s is not a whole number\n",
                         static_cast<int>(field.name.size()), field.name.data());
            std::abort();
        }
    }
    // Fields lying behind the frame would show a write past its end.
    const int textColor = platform.screen().textColor();
    require(textColor == 15 || textColor == 48, "text colour changed");
    switch (phase) {
        case GamePhase::LevelLoad:
            require(wholeIn(state.playerLevel, 1, 8), "playerLevel outside 1..8 after LevelLoad");
            break;
        case GamePhase::WallSweep:
            require(state.wallColumn == 0, "sweep did not end at column 0");
            require(wholeIn(state.wallColor, 0, 46), "wallColor outside 0..46");
            checkRaceScreen(state, platform);
            break;
        case GamePhase::RivalStep:
            require(wholeIn(state.rivalX, -11, 299), "rivalX outside -11..299 between moves");
            require(wholeIn(state.rivalLevel, 1, 8), "rivalLevel outside 1..8");
            require(wholeIn(state.rivalPhase, 0, 4), "rivalPhase outside 0..4");
            require(state.rivalPeriod == 1 || state.rivalPeriod == 3, "rivalPeriod not 1 or 3");
            require(wholeIn(state.boostTicks, 0, 29), "boostTicks outside 0..29");
            require(wholeIn(state.boostRoll, 0, 199), "boostRoll outside 0..199");
            require(wholeIn(state.idleCount, 0, 19'999), "idleCount outside 0..19999");
            break;
        default:
            break;
    }
}

}  // namespace
}  // namespace racer

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using racer::GamePhase;
    racer::Bytes bytes(data, size);
    const std::uint32_t timeOfDayMs = bytes.next32() % racer::kMillisecondsPerDay;
    const std::uint8_t msPerPoll = bytes.next() & 15;
    // Where the player's car is put when the race begins: anywhere, however far off screen.
    const bool placeCar = (bytes.next() & 1) != 0;
    const auto carX = static_cast<float>(static_cast<std::int32_t>(bytes.next32()));
    const auto carY = static_cast<float>(static_cast<std::int32_t>(bytes.next32()));
    // And the rival anywhere it can be between moves, so that short runs reach its level passage.
    const bool placeRival = (bytes.next() & 1) != 0;
    const int rivalHigh = bytes.next();
    const auto rivalX = static_cast<float>(-11 + (rivalHigh * 256 + bytes.next()) % 311);
    const auto rivalLevel = static_cast<float>(1 + bytes.next() % 8);

    racer::ScriptedPlatform platform(timeOfDayMs);
    platform.setMillisecondsPerPoll(msPerPoll);
    const std::vector<racer::ClockStep> steps = racer::buildScript(bytes, platform);
    std::size_t nextStep = 0;
    platform.onPoll = [&](racer::ScriptedPlatform& p) {
        while (nextStep < steps.size() && steps[nextStep].poll <= p.pollCount()) {
            p.advanceMilliseconds(steps[nextStep].ms);
            ++nextStep;
        }
    };

    racer::GameState state;
    GamePhase phase = GamePhase::StartUp;
    int passes = 0;
    try {
        for (;;) {
            const GamePhase next = racer::runPhase(phase, state, platform);
            racer::checkAfter(phase, state, platform);
            if (phase == GamePhase::RivalDraw && placeCar) {
                state.playerX = carX;
                state.playerY = carY;
            }
            if (phase == GamePhase::RivalDraw && placeRival) {
                state.rivalX = rivalX;
                state.rivalLevel = rivalLevel;
            }
            if (next == GamePhase::SceneRedraw && ++passes > racer::kMostPasses) {
                break;
            }
            phase = next;
        }
    } catch (const racer::ScriptedPlatform::ScriptEnded&) {
        // The script is used up, or a key ended the program: the run ends here.
    }
    return 0;
}
