/*
 * Draws into a Frame through fill and setPixel, then reads the result back both pixel by pixel and
 * as one snapshot copy. The first three tests use one thread and check exact values: a full fill,
 * pixels packed side by side, and coordinates beyond the edges. The last lets a second thread draw
 * while the test's own thread copies, so there only the range of colours can be checked until the
 * drawer is joined.
 */
#include "platform/Frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <thread>

namespace racer {
namespace {

TEST(FrameTest, StartsBlackAndFillsEveryPixel) {
    Frame frame;
    const FramePixels black = frame.snapshot();
    EXPECT_TRUE(std::all_of(black.begin(), black.end(), [](std::uint8_t p) { return p == 0; }));

    frame.fill(0xA7);
    const FramePixels filled = frame.snapshot();
    EXPECT_TRUE(
        std::all_of(filled.begin(), filled.end(), [](std::uint8_t p) { return p == 0xA7; }));
}

// Eight pixels share a word: each must land in its own byte, row by row from the top-left.
TEST(FrameTest, PixelsLandRowByRowWithoutDisturbingNeighbours) {
    Frame frame;
    frame.fill(7);
    for (int x = 0; x < 8; ++x) {
        frame.setPixel(x + 8, 3, static_cast<std::uint8_t>(100 + x));
    }
    frame.setPixel(319, 199, 255);
    frame.setPixel(0, 1, 9);

    const FramePixels pixels = frame.snapshot();
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(frame.pixel(x + 8, 3), 100 + x);
        EXPECT_EQ(pixels[3 * 320 + 8 + static_cast<std::size_t>(x)], 100 + x);
    }
    EXPECT_EQ(frame.pixel(7, 3), 7);
    EXPECT_EQ(frame.pixel(16, 3), 7);
    EXPECT_EQ(pixels[320], 9);
    EXPECT_EQ(pixels[kFramePixels - 1], 255);
    EXPECT_EQ(frame.pixel(318, 199), 7);
    // Ten pixels were overwritten, eight in row 3 and two single ones, none of them with 7, so any
    // other count means a stray write.
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 7), static_cast<long>(kFramePixels) - 10);
}

TEST(FrameTest, IgnoresPixelsOutsideAndReadsThemAsZero) {
    Frame frame;
    frame.fill(5);
    // Some of these would still hit the frame if only y * 320 + x were checked: (320, 0) gives
    // 320, which is pixel (0, 1), and (-8, 1) gives 312 in row 0.
    for (const auto& [x, y] : {std::pair{-1, 0},
                               {320, 0},
                               {0, -1},
                               {0, 200},
                               {320, 199},
                               {INT_MIN, INT_MIN},
                               {INT_MAX, INT_MAX},
                               {-8, 1}}) {
        frame.setPixel(x, y, 9);
        EXPECT_EQ(frame.pixel(x, y), 0) << x << "," << y;
    }
    const FramePixels pixels = frame.snapshot();
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](std::uint8_t p) { return p == 5; }));
}

// One thread draws while another copies the frame, as the game and the window do. Every copied
// pixel must be a colour that was really drawn; ThreadSanitizer checks that there is no race.
TEST(FrameTest, SnapshotFromAnotherThreadWhileDrawing) {
    Frame frame;
    std::atomic<bool> done{false};
    std::thread drawer([&] {
        for (int pass = 0; pass < 200; ++pass) {
            frame.fill(1);
            for (int y = 0; y < kFrameHeight; ++y) {
                for (int x = 0; x < kFrameWidth; x += 3) {
                    frame.setPixel(x, y, static_cast<std::uint8_t>(2 + (pass % 2)));
                }
            }
        }
        done.store(true, std::memory_order_release);
    });

    int snapshots = 0;
    bool onlyDrawnColours = true;
    FramePixels copy{};
    // The second condition guarantees one copy even if the drawer finishes before this loop
    // starts.
    while (!done.load(std::memory_order_acquire) || snapshots == 0) {
        frame.snapshot(copy);
        ++snapshots;
        onlyDrawnColours = onlyDrawnColours &&
                           std::all_of(copy.begin(), copy.end(), [](auto p) { return p <= 3; });
    }
    drawer.join();
    EXPECT_TRUE(onlyDrawnColours);
    // The last pass is 199, which is odd, so it draws 2 + 1 = 3 on multiples of three and leaves x
    // = 4 at the fill's 1.
    EXPECT_EQ(frame.pixel(3, 7), 3);
    EXPECT_EQ(frame.pixel(4, 7), 1);
}

}  // namespace
}  // namespace racer
