// About two minutes of random keys into the real program: it keeps answering, keeps drawing and
// its resident memory stays flat.

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <random>
#include <thread>

#include "tests/app/GameSession.h"

namespace racer::e2e {
namespace {

constexpr auto kWarmUp = 15s;
constexpr auto kSoak = 90s;
constexpr long kAllowedGrowthKib = 4 * 1024;

struct RandomKey {
    KeySymbol key;
    std::initializer_list<KeySymbol> modifiers;
    int weight;
};

// Mostly the move keys, so that the car travels and changes levels; now and then everything
// else the player might press, display changes and Pause included. Never the keys that end the
// game.
const std::array<RandomKey, 19> kKeys = {{
    {XK_6, {}, 40},        {XK_4, {}, 25},       {XK_8, {}, 12},
    {XK_2, {}, 12},        {XK_space, {}, 3},    {XK_a, {}, 2},
    {XK_5, {}, 2},         {XK_Return, {}, 2},   {XK_Escape, {}, 1},
    {XK_Left, {}, 2},      {XK_Up, {}, 2},       {XK_F1, {}, 1},
    {XK_KP_6, {}, 2},      {XK_Num_Lock, {}, 1}, {XK_6, {XK_Control_L}, 1},
    {XK_4, {XK_Alt_L}, 1}, {XK_Shift_L, {}, 1},  {XK_Return, {XK_Alt_L}, 1},
    {XK_Pause, {}, 1},
}};

TEST(Soak, RandomKeysForTwoMinutesKeepTheGameAnsweringWithFlatMemory) {
    GameSession session;
    ASSERT_EQ(session.waitForGeometry(kFullScreen), "");
    ASSERT_EQ(session.startRace(), "");
    const auto startUpKib = session.residentKib();
    ASSERT_TRUE(startUpKib);

    std::mt19937 random(20240601);
    std::vector<int> weights;
    for (const RandomKey& k : kKeys) {
        weights.push_back(k.weight);
    }
    std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
    std::uniform_int_distribution<int> gapMs(10, 60);

    std::optional<long> warmKib;
    std::vector<long> samples;
    int keys = 0;
    int checks = 0;
    const auto start = Clock::now();
    auto nextCheck = start + 5s;
    while (Clock::now() - start < kWarmUp + kSoak) {
        const RandomKey& k = kKeys[pick(random)];
        session.x().tap(k.key, k.modifiers);
        if (k.key == XK_Pause) {
            // The next key ends the pause; hold it briefly first.
            std::this_thread::sleep_for(200ms);
            session.x().tap(XK_6);
        }
        ++keys;
        std::this_thread::sleep_for(Milliseconds(gapMs(random)));
        if (Clock::now() < nextCheck) {
            continue;
        }
        nextCheck += 5s;
        ++checks;
        ASSERT_TRUE(session.game().running()) << "the game ended after " << keys << " keys";
        // Still drawing: the walls change colour at every redraw.
        const auto before = session.x().capture(session.window());
        ASSERT_TRUE(before);
        ASSERT_EQ(session.waitForImage(
                      [&](const Image& now) { return now == *before ? "no change" : ""; }),
                  "")
            << "the picture stood still after " << keys << " keys";
        const auto kib = session.residentKib();
        ASSERT_TRUE(kib);
        if (Clock::now() - start >= kWarmUp) {
            if (!warmKib) {
                warmKib = kib;
            }
            samples.push_back(*kib);
        }
    }
    ASSERT_TRUE(warmKib);
    const long endKib = samples.back();
    const long peakKib = *std::max_element(samples.begin(), samples.end());
    std::printf(
        "soak: %d keys, %d checks; resident memory %ld KiB after start-up, %ld KiB after "
        "warm-up, %ld KiB at the end, %ld KiB at most\n",
        keys, checks, *startUpKib, *warmKib, endKib, peakKib);
    EXPECT_LT(peakKib - *warmKib, kAllowedGrowthKib) << "resident memory grew";

    session.x().sendDeleteWindow(session.window());
    const auto status = session.game().waitExit(15s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describeStatus(*status);
}

}  // namespace
}  // namespace racer::e2e
