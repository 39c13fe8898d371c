/*
 * Checks the 320 x 200 frame of one-byte pixels and the exchange that hands whole frames from a
 * drawing thread to a reading one. Pixels are written through fill and setPixel, then read back
 * singly with pixel or all together with snapshot. A drawer passes its frame's pixels to
 * FrameExchange::publish, and latest gives the reader the newest one published. The last test runs
 * both sides at once and writes the pass number into the pixels, so the reader can tell a mixed or
 * outdated frame.
 */
#include "platform/shared/Frame.h"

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
    // A background other than 0 also shows a neighbour that was wrongly cleared.
    frame.fill(7);
    for (int x = 0; x < 8; ++x) {
        // Columns 8 to 15 fill one word, each with its own value, so swapped bytes would show.
        frame.setPixel(x + 8, 3, static_cast<std::uint8_t>(100 + x));
    }
    frame.setPixel(319, 199, 255);
    frame.setPixel(0, 1, 9);

    const FramePixels pixels = frame.snapshot();
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(frame.pixel(x + 8, 3), 100 + x);
        EXPECT_EQ(pixels[3 * 320 + 8 + static_cast<std::size_t>(x)], 100 + x);
    }
    // Columns 7 and 16 lie just outside that word, one on each side.
    EXPECT_EQ(frame.pixel(7, 3), 7);
    EXPECT_EQ(frame.pixel(16, 3), 7);
    EXPECT_EQ(pixels[320], 9);
    EXPECT_EQ(pixels[kFramePixels - 1], 255);
    EXPECT_EQ(frame.pixel(318, 199), 7);
    // Eight pixels in row 3 and two single ones were changed, none of them to 7.
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 7), static_cast<long>(kFramePixels) - 10);
}

TEST(FrameTest, IgnoresPixelsOutsideAndReadsThemAsZero) {
    Frame frame;
    frame.fill(5);
    // Several of these would hit a real pixel if only the index were checked: (320, 0) gives 320,
    // which is (0, 1), and (-8, 1) gives 312, in row 0. (320, 199) gives 64000, one past the end.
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

TEST(FrameExchangeTest, ShowsBlackUntilTheFirstFrameThenTheNewest) {
    FrameExchange exchange;
    const FramePixels& before = exchange.latest();
    EXPECT_TRUE(std::all_of(before.begin(), before.end(), [](std::uint8_t p) { return p == 0; }));

    Frame frame;
    for (std::uint8_t colour = 1; colour <= 3; ++colour) {
        frame.fill(colour);
        exchange.publish(frame.pixels());
    }
    // Frames published between two reads are skipped; the reader gets the last one.
    EXPECT_EQ(exchange.latest()[12345], 3);
    // Nothing new: the same frame again.
    EXPECT_EQ(exchange.latest()[0], 3);
}

// The game publishes frames while the window reads them. Every frame read must be one that was
// published whole, and never older than one read before; ThreadSanitizer checks the sharing.
TEST(FrameExchangeTest, ReaderNeverSeesATornOrOlderFrame) {
    FrameExchange exchange;
    std::atomic<bool> done{false};
    std::thread drawer([&] {
        Frame frame;
        for (int pass = 1; pass <= 2000; ++pass) {
            // The body runs from 1 to 250 and is never 0, so 0 marks the black frame shown before
            // the first one. Pixel 0 holds the count of full 250s.
            frame.fill(static_cast<std::uint8_t>(pass % 250 + 1));
            frame.setPixel(0, 0, static_cast<std::uint8_t>(pass / 250));
            exchange.publish(frame.pixels());
        }
        done.store(true, std::memory_order_release);
    });

    int newestSeen = 0;
    // Failures are gathered in flags so that the loop runs on to the join; leaving the test with
    // the thread still joinable would end the program.
    bool whole = true;
    bool inOrder = true;
    while (!done.load(std::memory_order_acquire)) {
        const FramePixels& shown = exchange.latest();
        const std::uint8_t body = shown[1];
        // Starts at pixel 1, because pixel 0 carries its own number.
        whole = whole && std::all_of(shown.begin() + 1, shown.end(),
                                     [body](std::uint8_t p) { return p == body; });
        if (body != 0) {
            // Undoes the drawer's split: pass 501 is stored as 2 and body 2, and 2 * 250 + 2 - 1 =
            // 501.
            const int pass = shown[0] * 250 + body - 1;
            inOrder = inOrder && pass >= newestSeen;
            newestSeen = pass;
        }
    }
    drawer.join();
    EXPECT_TRUE(whole);
    EXPECT_TRUE(inOrder);
    // The loop may end before it has read the last frame, so that one is checked here: 2000 % 250
    // + 1 = 1, where pass 1999 had 250.
    EXPECT_EQ(exchange.latest()[1], 2000 % 250 + 1);
}

}  // namespace
}  // namespace racer
