// The real program worked with a game pad: SDL's virtual game controller inside the game's own
// process (passage-racer-pads), plugged in, pressed and pulled out on the test's word, and the
// game's answer read back from its window.

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/shared/HeldKeys.h"
#include "tests/app/GameScreens.h"
#include "tests/app/GameSession.h"
#include "tests/app/Programs.h"

namespace racer::e2e {
namespace {

constexpr Rect kWholeFrame{0, 0, kFrameWidth, kFrameHeight};
// The player's car starts the race at (10, 80) on level 1; a car is 16x11 pixels.
constexpr int kStartX = 10;
constexpr int kStartY = 80;
// A car that has stood still for longer than the repeat delay is driven by no held control.
constexpr Milliseconds kAtRest = HeldKeys::kRepeatDelay + 200ms;

std::string testName() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// The game with a virtual pad, worked through the game's standard input.
class PadGame {
  public:
    explicit PadGame(bool pluggedAtStart = false)
        : session_(GameSession::Options{.program = kPadGameProgram,
                                        .arguments = pluggedAtStart
                                                         ? std::vector<std::string>{"--plugged"}
                                                         : std::vector<std::string>{},
                                        .input = true}) {}

    GameSession& session() { return session_; }

    // Carries out one command on the pad and waits until the game has seen it; "" or what went
    // wrong.
    std::string pad(const std::string& command) {
        if (!session_.game().sendInput(command + "\n")) {
            return "the game takes no more commands";
        }
        ++sent_;
        std::string answer;
        waitFor(
            [&] {
                std::istringstream lines(session_.game().standardOutput());
                std::string line;
                for (int n = 0; n < sent_ && std::getline(lines, line); ++n) {
                    answer = n + 1 == sent_ ? line : "";
                }
                return !answer.empty() || !session_.game().running();
            },
            kScreenTimeout, 5ms);
        if (answer.empty()) {
            return "no answer to \"" + command +
                   "\"; the game's errors: " + session_.game().standardError();
        }
        return answer == "ok " + command ? "" : answer;
    }

    // Presses and lets go.
    std::string tap(const std::string& button) {
        std::string wrong = pad("press " + button);
        return wrong.empty() ? pad("release " + button) : wrong;
    }

  private:
    GameSession session_;
    int sent_ = 0;
};

// Waits for the page the scripted game shows after `keys`, pixel for pixel.
std::string expectPage(GameSession& session, const std::vector<std::string>& keys) {
    const FramePixels expected = scriptedScreen(keys).frame;
    const std::string wrong = session.waitForFrame(kStretchedPicture, [&](const FrameRgb& frame) {
        return compareRegion(frame, expected, kWholeFrame);
    });
    if (!wrong.empty()) {
        session.saveLastCapture(testName());
    }
    return wrong;
}

// Where to look for the player's car of `model` on level 1: at the given x or y, or anywhere.
struct CarSearch {
    int model = 1;
    std::optional<int> x{};
    std::optional<int> y{};
};

// The car's top-left corner: where its 16x11 pixels and the black pixel around them show, as far
// as no wall covers them, and at least half of the car is seen.
std::optional<std::pair<int, int>> findCar(const FrameRgb& frame, const CarSearch& search) {
    // The car drawn alone, and where it lies in that picture.
    constexpr int kAt = 20;
    const FramePixels alone = carAlone(search.model, kAt, kAt);
    const auto paint = [&](int dx, int dy) {
        return alone[static_cast<std::size_t>((kAt + dy) * kFrameWidth + kAt + dx)];
    };
    int carPixels = 0;
    for (int dy = 0; dy < 11; ++dy) {
        for (int dx = 0; dx < 16; ++dx) {
            carPixels += paint(dx, dy) != 0 ? 1 : 0;
        }
    }
    const auto shows = [&](int x, int y) {
        int seen = 0;
        for (int dy = -1; dy <= 11; ++dy) {
            for (int dx = -1; dx <= 16; ++dx) {
                const int px = x + dx;
                const int py = y + dy;
                if (px < 0 || px >= kFrameWidth || py < 0 || py >= kFrameHeight ||
                    isWallPixel(1, px, py)) {
                    continue;
                }
                if (frame[static_cast<std::size_t>(py * kFrameWidth + px)] !=
                    paletteRgb()[paint(dx, dy)]) {
                    return false;
                }
                seen += paint(dx, dy) != 0 ? 1 : 0;
            }
        }
        return 2 * seen >= carPixels;
    };
    for (int y = search.y.value_or(-10); y <= search.y.value_or(kFrameHeight); ++y) {
        for (int x = search.x.value_or(-15); x <= search.x.value_or(kFrameWidth); ++x) {
            if (shows(x, y)) {
                return std::pair{x, y};
            }
        }
    }
    return std::nullopt;
}

// Waits until the car stands at a place that `wanted` accepts; "" or what was seen last.
std::string waitForCar(GameSession& session, const CarSearch& search,
                       const std::function<bool(int x, int y)>& wanted) {
    return session.waitForFrame(kStretchedPicture, [&](const FrameRgb& frame) {
        const auto car = findCar(frame, search);
        if (!car) {
            return std::string("no car found");
        }
        return wanted(car->first, car->second) ? std::string()
                                               : "the car is at (" + std::to_string(car->first) +
                                                     ", " + std::to_string(car->second) + ")";
    });
}

// Waits until the car has stood at one place for kAtRest and returns that place.
std::optional<std::pair<int, int>> carAtRest(GameSession& session, const CarSearch& search) {
    std::optional<std::pair<int, int>> last;
    Clock::time_point since;
    const std::string wrong = session.waitForFrame(kStretchedPicture, [&](const FrameRgb& frame) {
        const auto car = findCar(frame, search);
        if (car != last) {
            last = car;
            since = Clock::now();
        }
        if (!car) {
            return std::string("no car found");
        }
        return Clock::now() - since >= kAtRest ? std::string() : std::string("the car moves");
    });
    if (!wrong.empty()) {
        session.saveLastCapture(testName());
        return std::nullopt;
    }
    return last;
}

TEST(GamePad, PluggedInDuringPlayItTurnsTheSelectionPagesAndTakesTheModel) {
    PadGame game;
    GameSession& session = game.session();
    ASSERT_EQ(session.waitForGeometry(kFullScreen), "");
    ASSERT_EQ(expectPage(session, {}), "") << "model 1";

    const auto plugged = Clock::now();
    ASSERT_EQ(game.pad("plug"), "");
    ASSERT_EQ(game.tap("dpright"), "");
    EXPECT_EQ(expectPage(session, {"6"}), "") << "D-pad right: model 2";
    RecordProperty(
        "msFromPlugToPage",
        static_cast<int>(std::chrono::duration_cast<Milliseconds>(Clock::now() - plugged).count()));

    ASSERT_EQ(game.tap("dpleft"), "");
    ASSERT_EQ(game.tap("dpleft"), "");
    EXPECT_EQ(expectPage(session, {"6", "4", "4"}), "") << "D-pad left twice: the blank page";
    ASSERT_EQ(game.tap("dpright"), "");
    ASSERT_EQ(game.tap("dpright"), "");
    const std::vector<std::string> toModel2 = {"6", "4", "4", "6", "6"};
    EXPECT_EQ(expectPage(session, toModel2), "") << "D-pad right twice: model 2";

    // A is the space bar: the race starts with model 2 at (10, 80).
    ASSERT_EQ(game.tap("a"), "");
    std::vector<std::string> keys = toModel2;
    keys.emplace_back(" ");
    const ScriptedScreen race = scriptedScreen(keys);
    ASSERT_EQ(race.state.playerModel, 2);
    const std::string wrong = session.waitForFrame(kStretchedPicture, [&](const FrameRgb& f) {
        // The selection page shows the model at the same place: the countdown tells them apart.
        bool counting = false;
        for (const char digit : {'3', '2', '1'}) {
            counting = counting || compareRegion(f, countdownDigit(digit), Rect{0, 0, 8, 8}) == "";
        }
        return counting ? compareRegion(f, race.frame, Rect{kStartX - 1, kStartY - 1, 18, 13})
                        : std::string("no countdown");
    });
    EXPECT_EQ(wrong, "") << "A did not start the race with model 2";
}

TEST(GamePad, APadPresentAtStartUpMovesTheCarOnePixelPerKeyAndAHeldDirectionRepeats) {
    PadGame game(true);
    GameSession& session = game.session();
    ASSERT_EQ(session.waitForGeometry(kFullScreen), "");
    ASSERT_EQ(session.startRace(), "");

    // A short press: one key, one pixel.
    ASSERT_EQ(game.tap("dpright"), "");
    const ScriptedScreen moved = scriptedScreen({" ", "6"});
    ASSERT_EQ(moved.state.playerX, kStartX + 1);
    EXPECT_EQ(session.waitForFrame(
                  kStretchedPicture,
                  [&](const FrameRgb& f) {
                      return compareRegion(f, moved.frame, Rect{kStartX, kStartY - 1, 18, 13});
                  }),
              "")
        << "D-pad right did not move the car to (11, 80)";

    // Held, the D-pad goes on: further than one press could take the car, then it stops where
    // it was let go.
    ASSERT_EQ(game.pad("press dpright"), "");
    EXPECT_EQ(waitForCar(session, {.y = kStartY}, [](int x, int) { return x >= kStartX + 5; }), "")
        << "a held D-pad right did not repeat";
    ASSERT_EQ(game.pad("release dpright"), "");
    const auto stopped = carAtRest(session, {.y = kStartY});
    ASSERT_TRUE(stopped) << "the car did not stop when D-pad right was let go";

    // The left stick pushed up, held, and let go.
    ASSERT_EQ(game.pad("axis lefty -32768"), "");
    EXPECT_EQ(
        waitForCar(session, {.x = stopped->first}, [](int, int y) { return y <= kStartY - 4; }), "")
        << "the left stick held up did not repeat";
    ASSERT_EQ(game.pad("axis lefty 0"), "");
    const auto stoppedUp = carAtRest(session, {.x = stopped->first});
    ASSERT_TRUE(stoppedUp) << "the car did not stop when the stick was let go";

    // The stick to the left and back: one key.
    ASSERT_EQ(game.pad("axis leftx -32768"), "");
    ASSERT_EQ(game.pad("axis leftx 0"), "");
    const auto left = carAtRest(session, {.y = stoppedUp->second});
    ASSERT_TRUE(left);
    EXPECT_EQ(left->first, stoppedUp->first - 1) << "a short push to the left";
}

TEST(GamePad, StartHoldsTheGameUntilTheNextKeyOfTheGameAndBackCyclesTheDisplay) {
    PadGame game(true);
    GameSession& session = game.session();
    ASSERT_EQ(session.waitForGeometry(kFullScreen), "");
    ASSERT_EQ(session.startRace(), "");

    ASSERT_EQ(game.tap("start"), "");
    ASSERT_EQ(session.waitUntilHeld(), "") << "Start did not hold the game";
    // Back is the display key: the smoothed picture, and the game still held.
    ASSERT_EQ(game.tap("back"), "");
    EXPECT_EQ(session.waitForImage([](const Image& image) {
        return countBlends(image, kStretchedPicture) > 100 ? std::string()
                                                           : std::string("no smoothing seen");
    }),
              "")
        << "Back did not change the display";
    EXPECT_EQ(session.waitUntilHeld(5s), "") << "Back ended the hold";

    // D-pad right ends the hold and goes no further.
    ASSERT_EQ(game.tap("dpright"), "");
    EXPECT_TRUE(waitFor([&] { return !session.gameHeld(); }, kScreenTimeout))
        << "D-pad right did not end the hold";
    // Four more presses of Back go round the display modes to the first again.
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(game.tap("back"), "");
    }
    ASSERT_EQ(session.waitForGeometry(kFullScreen), "");
    const ScriptedScreen unmoved = scriptedScreen({" "});
    EXPECT_EQ(
        session.waitForFrame(
            kStretchedPicture,
            [&](const FrameRgb& f) {
                return compareRegion(f, unmoved.frame, Rect{kStartX - 1, kStartY - 1, 18, 13});
            }),
        "")
        << "the key that ended the hold moved the car";
    const auto standing = carAtRest(session, {.y = kStartY});
    ASSERT_TRUE(standing);
    EXPECT_EQ(standing->first, kStartX) << "the key that ended the hold moved the car";
}

TEST(GamePad, PullingOutAPadThatHoldsADirectionStopsTheCarAndPluggedInAgainItWorks) {
    PadGame game;
    GameSession& session = game.session();
    ASSERT_EQ(session.waitForGeometry(kFullScreen), "");
    ASSERT_EQ(session.startRace(), "");
    ASSERT_EQ(game.pad("plug"), "");

    // Up: the passage leaves more room above the car than below it.
    ASSERT_EQ(game.pad("press dpup"), "");
    EXPECT_EQ(waitForCar(session, {.x = kStartX}, [](int, int y) { return y <= kStartY - 5; }), "")
        << "a held D-pad up did not repeat";
    ASSERT_EQ(game.pad("unplug"), "");
    const auto stopped = carAtRest(session, {.x = kStartX});
    ASSERT_TRUE(stopped) << "the car did not stop when the pad was pulled out";

    ASSERT_EQ(game.pad("plug"), "");
    ASSERT_EQ(game.tap("dpdown"), "");
    EXPECT_EQ(waitForCar(session, {.x = kStartX}, [&](int, int y) { return y != stopped->second; }),
              "")
        << "the pad plugged in again did not move the car";
    const auto moved = carAtRest(session, {.x = kStartX});
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->second, stopped->second + 1) << "one press, one pixel down";
}

}  // namespace
}  // namespace racer::e2e
