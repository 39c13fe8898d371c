/*
 * Exercises a bounded queue of key strings: its capacity and first-in first-out order, and a count
 * of keys down that also includes refused keys. The first two tests run on one thread. The last
 * pushes from a second thread while the test thread pops, then compares both sides after the join.
 * An empty string from pop means nothing is waiting, so the draining loops end on it.
 */
#include "platform/shared/KeyQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace racer {
namespace {

TEST(KeyQueueTest, HoldsFifteenKeysAndDropsTheRest) {
    KeyQueue queue;
    for (int i = 0; i < 15; ++i) {
        EXPECT_TRUE(queue.push(std::to_string(i))) << i;
    }
    EXPECT_FALSE(queue.push("dropped"));
    EXPECT_FALSE(queue.push("dropped too"));
    EXPECT_EQ(queue.size(), 15U);
    // Dropped keys still went down.
    EXPECT_EQ(queue.keyDowns(), 17U);

    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(queue.pop(), std::to_string(i));
    }
    EXPECT_EQ(queue.pop(), "");
    EXPECT_TRUE(queue.empty());
}

TEST(KeyQueueTest, KeepsOrderAcrossTheRingsWrapAndCountsEveryKeyDown) {
    KeyQueue queue;
    // Built from a character list, because a plain literal "\0H" would end at the NUL and give an
    // empty string.
    const std::string scanKey{'\0', 'H'};  // NUL then a scan code is one key
    int next = 0;
    int expected = 0;
    // Four in and three out each round: 40 pushed and 30 popped leave 10, and the peak of 13 stays
    // under the limit of fifteen, so no push is refused.
    for (int round = 0; round < 10; ++round) {
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(queue.push(std::to_string(next++)));
        }
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(queue.pop(), std::to_string(expected++));
        }
    }
    EXPECT_EQ(queue.size(), 10U);
    ASSERT_TRUE(queue.push(scanKey));
    queue.noteKeyDown();
    // 40 numbers, the scan key and one bare noteKeyDown make 42; the last adds to the count but
    // not to the size.
    EXPECT_EQ(queue.keyDowns(), 42U);
    EXPECT_EQ(queue.size(), 11U);

    while (expected < next) {
        ASSERT_EQ(queue.pop(), std::to_string(expected++));
    }
    EXPECT_EQ(queue.pop(), scanKey);

    queue.push("x");
    queue.clear();
    EXPECT_EQ(queue.pop(), "");
    EXPECT_TRUE(queue.push("after clear"));
    EXPECT_EQ(queue.pop(), "after clear");
}

// The window thread floods the queue while the game thread pops. Every key popped must be one
// that was queued, in order, none lost or doubled; ThreadSanitizer checks the locking.
TEST(KeyQueueTest, OneThreadPushesAFloodWhileAnotherPops) {
    constexpr int kKeys = 20000;
    KeyQueue queue;
    std::vector<std::string> queued;
    std::atomic<bool> pushing{true};
    std::thread window([&] {
        for (int i = 0; i < kKeys; ++i) {
            const std::string key = std::to_string(i);
            if (queue.push(key)) {
                // Only this thread touches the vector until the join, so it needs no lock.
                queued.push_back(key);
            }
        }
        pushing.store(false, std::memory_order_release);
    });

    std::vector<std::string> popped;
    for (;;) {
        // Read before draining: once the flag is seen false, every push has already happened, so
        // one more drain takes whatever is left. Read after draining, it could miss keys pushed in
        // between.
        const bool lastRound = !pushing.load(std::memory_order_acquire);
        for (std::string key = queue.pop(); !key.empty(); key = queue.pop()) {
            popped.push_back(key);
        }
        if (lastRound) {
            break;
        }
        std::this_thread::yield();
    }
    window.join();

    EXPECT_EQ(popped, queued);
    // The first fifteen pushes fit even if nothing has been popped yet.
    EXPECT_GE(queued.size(), 15U);
    EXPECT_EQ(queue.keyDowns(), static_cast<std::uint64_t>(kKeys));
}

}  // namespace
}  // namespace racer
