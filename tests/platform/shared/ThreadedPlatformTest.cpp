#include "platform/shared/ThreadedPlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <limits>
#include <string>
#include <thread>

namespace racer {
namespace {

using namespace std::chrono_literals;

// A process clock that moves on by a fixed step at every read and can act on a given read,
// standing in for the window thread. Atomic, since a second thread may move it too.
class SteppingClockSource final : public ClockSource {
  public:
    std::atomic<std::uint32_t> processMs{0};
    std::atomic<std::uint32_t> msPerRead{1};
    std::atomic<int> reads{0};
    std::function<void(int read)> onRead;

    std::uint32_t processMilliseconds() override {
        const int read = ++reads;
        if (onRead) {
            onRead(read);
        }
        return processMs.fetch_add(msPerRead) + msPerRead;
    }
    std::optional<std::int64_t> calendarSeconds() override { return 0; }
    std::optional<std::uint32_t> localSecondOfDay(std::int64_t) override { return 0; }
};

class ThreadedPlatformTest : public ::testing::Test {
  protected:
    SteppingClockSource source;
    RunControl control;
    ThreadedPlatform platform{GameClock(source, 0, 0), control};
};

TEST_F(ThreadedPlatformTest, PollKeyTakesTheOldestKeyOrNothing) {
    EXPECT_EQ(platform.pollKey(), "");
    const std::string upArrow{'\0', 'H'};
    platform.keys().push("6");
    platform.keys().push(upArrow);
    EXPECT_EQ(platform.pollKey(), "6");
    EXPECT_EQ(platform.pollKey(), upArrow);
    EXPECT_EQ(platform.pollKey(), "");
}

TEST_F(ThreadedPlatformTest, EnterFullScreenAsksTheWindowOnce) {
    EXPECT_FALSE(control.takeFullScreenRequest());
    platform.enterFullScreen();
    EXPECT_TRUE(control.takeFullScreenRequest());
    EXPECT_FALSE(control.takeFullScreenRequest());
}

// Counts wake-ups, standing in for a window thread asleep until there is news.
class CountingWaker final : public WindowWaker {
  public:
    int wakes = 0;
    void wake() override { ++wakes; }
};

// A window that sleeps until it is woken must be woken by every new frame and request, and
// only by news: a poll with nothing newly drawn leaves it asleep.
TEST_F(ThreadedPlatformTest, WakesTheWindowForEveryNewFrameAndRequestOnly) {
    CountingWaker waker;
    control.setWindowWaker(waker);
    platform.setScreenMode();
    EXPECT_EQ(platform.pollKey(), "");
    const int afterFirstFrame = waker.wakes;
    EXPECT_EQ(afterFirstFrame, 1) << "the first frame";
    platform.pollKey();
    platform.waitSeconds(0);
    EXPECT_EQ(waker.wakes, afterFirstFrame) << "nothing new was drawn";

    platform.drawLine(0, 5, 319, 5, 9);
    platform.pollKey();
    EXPECT_EQ(waker.wakes, afterFirstFrame + 1) << "a line drawn, then a poll";
    EXPECT_TRUE(platform.windowLink().frames.fresh());
    platform.windowLink().frames.latest();
    EXPECT_FALSE(platform.windowLink().frames.fresh()) << "taken by the window";

    platform.printText("3");
    platform.waitSeconds(0);
    EXPECT_EQ(waker.wakes, afterFirstFrame + 2) << "text drawn, then a wait";

    platform.enterFullScreen();
    EXPECT_EQ(waker.wakes, afterFirstFrame + 3) << "the full-screen request";
    EXPECT_TRUE(control.fullScreenRequested());
}

// The window sees what the game drew once the game polls or waits, never a pass in progress.
TEST_F(ThreadedPlatformTest, DrawingReachesTheWindowAtTheNextPollOrWait) {
    platform.setScreenMode();
    platform.drawLine(0, 5, 319, 5, 9);
    EXPECT_EQ(platform.windowLink().frames.latest()[5 * 320 + 100], 0);
    EXPECT_EQ(platform.pollKey(), "");
    EXPECT_EQ(platform.windowLink().frames.latest()[5 * 320 + 100], 9);

    platform.locateCursor(1, 1);
    platform.printText("3");
    platform.waitSeconds(0);
    const FramePixels& shown = platform.windowLink().frames.latest();
    EXPECT_EQ(std::count(shown.begin(), shown.begin() + 8 * 320, 15),
              std::count(platform.frame().pixels().begin(),
                         platform.frame().pixels().begin() + 8 * 320, 15));
    EXPECT_GT(std::count(shown.begin(), shown.begin() + 8 * 320, 15), 0);
}

// What the window thread does to release a held game.
enum class Release { Resume, Stop };

class HeldPoll : public ThreadedPlatformTest, public ::testing::WithParamInterface<Release> {};

// Waits until the game thread is held as often as `times`, as a window thread could not, but a
// test can: the run control counts each hold as it begins.
void waitForHolds(const RunControl& control, std::uint64_t times) {
    while (control.holds() < times) {
        std::this_thread::yield();
    }
}

TEST_P(HeldPoll, PollKeyIsHeldWhilePausedUntilReleased) {
    control.pause();
    platform.keys().push("8");
    std::future<std::string> poll =
        std::async(std::launch::async, [this] { return platform.pollKey(); });
    // Held: the key waits in the queue for as long as the pause lasts.
    waitForHolds(control, 1);
    EXPECT_EQ(platform.keys().size(), 1U);

    if (GetParam() == Release::Resume) {
        control.resume();
        EXPECT_EQ(poll.get(), "8");
    } else {
        control.requestStop();
        EXPECT_THROW(poll.get(), ThreadedPlatform::Stopped) << "the stop ends the game thread";
        EXPECT_EQ(platform.keys().size(), 1U) << "a stopped game takes no more keys";
    }
}

INSTANTIATE_TEST_SUITE_P(Releases, HeldPoll, ::testing::Values(Release::Resume, Release::Stop),
                         [](const auto& instance) {
                             return instance.param == Release::Resume ? "Resume" : "Stop";
                         });

TEST_F(ThreadedPlatformTest, HoldWhileHeldHoldsOnlyWhileHeldAndNoStopIsPending) {
    control.holdWhileHeld();
    EXPECT_EQ(control.holds(), 0U) << "not paused";

    control.pause();
    std::future<void> held = std::async(std::launch::async, [this] { control.holdWhileHeld(); });
    waitForHolds(control, 1);
    control.resume();
    held.get();

    control.pause();
    control.requestStop();
    control.holdWhileHeld();
    EXPECT_EQ(control.holds(), 1U) << "paused with a stop pending";
}

// Nobody can see the game: it holds as by Pause and goes on by itself when it is seen again,
// unless the player paused it meanwhile, which only the next key of the game ends.
TEST_F(ThreadedPlatformTest, AnUnseenGameHoldsUntilSeenAndKeepsThePlayersPause) {
    control.setUnseen(true);
    std::future<std::string> poll =
        std::async(std::launch::async, [this] { return platform.pollKey(); });
    waitForHolds(control, 1);
    control.pause();
    control.setUnseen(false);
    EXPECT_EQ(poll.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    EXPECT_TRUE(control.held()) << "the player's Pause outlasts the hiding";
    control.resume();
    EXPECT_EQ(poll.get(), "");

    control.setUnseen(true);
    poll = std::async(std::launch::async, [this] { return platform.pollKey(); });
    waitForHolds(control, 2);
    control.setUnseen(false);
    EXPECT_EQ(poll.get(), "") << "seen again, the game goes on by itself";
}

TEST_F(ThreadedPlatformTest, WaitSecondsRunsItsTimeOnTheProcessClock) {
    source.msPerRead = 10;
    const std::uint32_t start = source.processMs;
    platform.waitSeconds(0.2);
    const std::uint32_t waited = source.processMs - start;
    EXPECT_GE(waited, 200U);
    EXPECT_LE(waited, 220U);
}

TEST_F(ThreadedPlatformTest, WaitSecondsWithNothingToWaitReturnsAtOnce) {
    for (const double seconds : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        platform.waitSeconds(seconds);
    }
    // At most one look at the clock each, no sleeping loop.
    EXPECT_LE(source.reads, 3);
}

// What happens during a long wait, on the third clock read.
enum class Event { KeyQueued, KeyDownQueuingNothing, Stop };

class WaitEndsEarly : public ThreadedPlatformTest, public ::testing::WithParamInterface<Event> {};

TEST_P(WaitEndsEarly, OnAKeyGoingDownOrAStop) {
    source.onRead = [this](int read) {
        if (read == 3) {
            switch (GetParam()) {
                case Event::KeyQueued:
                    platform.keys().push("2");
                    break;
                case Event::KeyDownQueuingNothing:
                    platform.keys().noteKeyDown();
                    break;
                case Event::Stop:
                    control.requestStop();
                    break;
            }
        }
        // Should the wait not end, the clock runs out the hour so that the test fails rather
        // than hangs.
        if (read == 10) {
            source.processMs += 3'600'000;
        }
    };
    if (GetParam() == Event::Stop) {
        EXPECT_THROW(platform.waitSeconds(3600), ThreadedPlatform::Stopped);
        EXPECT_LT(source.reads, 10);
        return;
    }
    platform.waitSeconds(3600);
    EXPECT_LT(source.reads, 10);
    // The key stays queued for the game.
    EXPECT_EQ(platform.pollKey(), GetParam() == Event::KeyQueued ? "2" : "");
}

INSTANTIATE_TEST_SUITE_P(Events, WaitEndsEarly,
                         ::testing::Values(Event::KeyQueued, Event::KeyDownQueuingNothing,
                                           Event::Stop),
                         [](const auto& instance) {
                             switch (instance.param) {
                                 case Event::KeyQueued:
                                     return "KeyQueued";
                                 case Event::KeyDownQueuingNothing:
                                     return "KeyDownQueuingNothing";
                                 case Event::Stop:
                                     return "Stop";
                             }
                             return "";
                         });

TEST_F(ThreadedPlatformTest, KeysQueuedBeforeTheWaitDoNotEndIt) {
    platform.keys().push("4");
    source.msPerRead = 10;
    platform.waitSeconds(0.1);
    EXPECT_GE(source.processMs, 100U);
    EXPECT_EQ(platform.pollKey(), "4");
}

// Time spent paused does not count towards the wait: Pause comes at the wait's first clock
// read, the window thread moves the process clock on by ten seconds while the game is held, and
// the wait still runs its own 50 ms after.
TEST_F(ThreadedPlatformTest, WaitSecondsHoldsWhilePausedAndDoesNotCountThePause) {
    source.msPerRead = 10;
    source.onRead = [this](int read) {
        if (read == 1) {
            control.pause();
        }
    };
    std::atomic<std::uint32_t> clockAtResume{0};
    std::thread window([&] {
        waitForHolds(control, 1);
        source.processMs += 10'000;
        clockAtResume = source.processMs.load();
        control.resume();
    });
    platform.waitSeconds(0.05);
    window.join();
    EXPECT_EQ(control.holds(), 1U);
    EXPECT_GE(source.processMs - clockAtResume, 50U);
}

}  // namespace
}  // namespace racer

namespace racer {
namespace {

// A backend that ends its game thread in a way of its own, as the page parks it.
class ParkingPlatform final : public ThreadedPlatform {
  public:
    struct Parked {};
    using ThreadedPlatform::ThreadedPlatform;
    int ends = 0;

  protected:
    [[noreturn]] void endGameThread() override {
        ++ends;
        throw Parked{};
    }
};

// Every threaded backend honours a stop at the game's next poll or wait, whoever runs it: the
// game thread of a plain platform ends by Stopped, a backend's own ending replaces it, and the
// game thread that runs the whole game returns.
TEST(ThreadedPlatformStop, EndsTheGameThreadAtItsNextPollOrWait) {
    SteppingClockSource source;
    RunControl control;
    control.requestStop();
    ThreadedPlatform plain(GameClock(source, 0, 0), control);
    EXPECT_THROW(plain.pollKey(), ThreadedPlatform::Stopped);
    EXPECT_THROW(plain.waitSeconds(1), ThreadedPlatform::Stopped);
    EXPECT_NO_THROW(plain.waitSeconds(0)) << "a wait of nothing waits for nothing";

    ParkingPlatform parking(GameClock(source, 0, 0), control);
    EXPECT_THROW(parking.pollKey(), ParkingPlatform::Parked);
    EXPECT_THROW(parking.waitSeconds(1), ParkingPlatform::Parked);
    EXPECT_EQ(parking.ends, 2);
}

TEST(ThreadedPlatformStop, AGameThreadThatPollsForeverEndsWhenStopped) {
    SteppingClockSource source;
    RunControl control;
    ThreadedPlatform platform(GameClock(source, 0, 0), control);
    std::atomic<std::uint64_t> polls{0};
    std::thread game([&] {
        try {
            for (;;) {
                platform.pollKey();
                ++polls;
            }
        } catch (const ThreadedPlatform::Stopped&) {
        }
    });
    while (polls.load() < 100) {
        std::this_thread::yield();
    }
    control.requestStop();
    game.join();
    EXPECT_GE(polls.load(), 100U);
}

}  // namespace
}  // namespace racer
