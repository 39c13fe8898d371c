// The real program in a virtual X server: what it shows, how it answers keys, how it ends.

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/GameScreens.h"
#include "tests/app/GameSession.h"
#include "tests/app/Programs.h"

namespace racer::e2e {
namespace {

constexpr Rect kWholeFrame{0, 0, kFrameWidth, kFrameHeight};
constexpr Rect kDigitCell{0, 0, 8, 8};
constexpr Rect kRivalStart{10, 40, 16, 11};
constexpr Milliseconds kExitTimeout = 15s;

// The car's box with one pixel around it, so that a car left behind shows too.
Rect aroundCar(float x, float y) {
    return Rect{static_cast<int>(x) - 1, static_cast<int>(y) - 1, 18, 13};
}

std::string testName() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// Waits for the page the scripted game shows after `keys`, pixel for pixel.
void expectPage(GameSession& session, const std::vector<std::string>& keys, const Rect& viewport,
                const std::string& what) {
    const FramePixels expected = scriptedScreen(keys).frame;
    const std::string wrong = session.waitForFrame(viewport, [&](const FrameRgb& frame) {
        return compareRegion(frame, expected, kWholeFrame);
    });
    EXPECT_EQ(wrong, "") << what;
    if (!wrong.empty()) {
        session.saveLastCapture(testName());
    }
}

std::string expectExit(GameSession& session) {
    const auto status = session.game().waitExit(kExitTimeout);
    if (!status) {
        return "the game is still running";
    }
    if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
        return describeStatus(*status) + "; its errors: " + session.game().standardError();
    }
    const std::string said = session.game().standardOutput() + session.game().standardError();
    return said.empty() ? "" : "exit code 0, but it said: " + said;
}

// Two captures some time apart differ: the game is drawing.
std::string expectDrawing(GameSession& session) {
    const auto before = session.x().capture(session.window());
    if (!before) {
        return "the window cannot be read";
    }
    return session.waitForImage(
        [&](const Image& now) { return now == *before ? "the picture stands still" : ""; });
}

// What the game is doing when something happens to it.
enum class Stage { Selection, Countdown, Race, Paused };

const char* describe(Stage stage) {
    switch (stage) {
        case Stage::Selection:
            return "on the selection page";
        case Stage::Countdown:
            return "during the countdown";
        case Stage::Race:
            return "during the race";
        case Stage::Paused:
            return "while paused in the race";
    }
    return "";
}

// Brings a fresh session to `stage`; "" or what went wrong.
std::string reach(GameSession& session, Stage stage) {
    if (std::string wrong = session.waitForFirstPage(); !wrong.empty()) {
        return wrong;
    }
    if (stage == Stage::Countdown) {
        session.x().type(" ");
        const FramePixels three = countdownDigit('3');
        if (std::string wrong = session.waitForFrame(
                kStretchedPicture,
                [&](const FrameRgb& f) { return compareRegion(f, three, kDigitCell); });
            !wrong.empty()) {
            return "no countdown: " + wrong;
        }
    } else if (stage == Stage::Race || stage == Stage::Paused) {
        if (std::string wrong = session.startRace(); !wrong.empty()) {
            return wrong;
        }
    }
    if (stage == Stage::Paused) {
        session.x().tap(XK_Pause);
        if (std::string wrong = session.waitUntilHeld(); !wrong.empty()) {
            return "Pause did not hold the game: " + wrong;
        }
    }
    return "";
}

TEST(GameWindow, ShowsTheSelectionPagesPixelExactAndStartsTheRaceWithTheModelTaken) {
    GameSession session;
    ASSERT_EQ(session.waitForGeometry(kFullScreen), "") << "the game did not go full screen";
    expectPage(session, {}, kStretchedPicture, "model 1");

    session.x().type("4");
    expectPage(session, {"4"}, kStretchedPicture, "the blank page before model 1");
    // " " is refused on the blank page: the next "4" still pages.
    session.x().type(" 4");
    expectPage(session, {"4", " ", "4"}, kStretchedPicture, "model 4");
    session.x().type("6");
    expectPage(session, {"4", " ", "4", "6"}, kStretchedPicture, "the blank page after model 4");
    session.x().type("66");
    const std::vector<std::string> toModel2 = {"4", " ", "4", "6", "6", "6"};
    expectPage(session, toModel2, kStretchedPicture, "model 2");

    // The first race screen: walls of level 1 in random colours, the player's model 2 where the
    // selection page showed it, a rival of another model, and the countdown.
    session.x().type(" ");
    std::vector<std::string> keys = toModel2;
    keys.emplace_back(" ");
    const ScriptedScreen race = scriptedScreen(keys);
    ASSERT_EQ(race.state.playerModel, 2);
    std::vector<FramePixels> rivals;
    for (int model = 1; model <= 4; ++model) {
        if (model != 2) {
            rivals.push_back(carAlone(model, kRivalStart.x, kRivalStart.y));
        }
    }
    const std::vector<Rect> checkedApart = {kDigitCell, kRivalStart};
    for (const char digit : {'3', '2', '1'}) {
        const FramePixels cell = countdownDigit(digit);
        const std::string wrong = session.waitForFrame(kStretchedPicture, [&](const FrameRgb& f) {
            if (std::string d = compareRegion(f, cell, kDigitCell); !d.empty()) {
                return "digit " + std::string(1, digit) + " not shown: " + d;
            }
            bool rivalShown = false;
            for (const FramePixels& rival : rivals) {
                rivalShown = rivalShown || compareRegion(f, rival, kRivalStart).empty();
            }
            if (!rivalShown) {
                return std::string("no rival car of another model at (10, 40)");
            }
            return checkRaceScreen(f, 1, race.frame, checkedApart);
        });
        EXPECT_EQ(wrong, "") << "countdown " << digit;
        if (!wrong.empty()) {
            session.saveLastCapture(testName());
            break;
        }
    }
}

// The class that each desktop entry names (StartupWMClass), which docks match the window by.
std::string entryWindowClass(const std::string& entry) {
    std::ifstream in(std::string(RACER_SOURCE_DIR) + "/data/" + entry);
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("StartupWMClass=")) {
            return line.substr(line.find('=') + 1);
        }
    }
    return "";
}

TEST(GameWindow, CarriesTheClassOfItsDesktopEntriesAndItsProcess) {
    GameSession session({.windowManager = true});
    // Set right after the window is made, which the session may find a moment sooner.
    std::optional<std::pair<std::string, std::string>> names;
    waitFor([&] { return (names = session.x().windowClass(session.window())).has_value(); },
            kScreenTimeout);
    ASSERT_TRUE(names.has_value()) << "the window has no class";
    EXPECT_EQ(names->first, "passage-racer");
    EXPECT_EQ(names->second, "passage-racer");
    for (const char* entry : {"passage-racer.desktop", "passage-racer-replay.desktop"}) {
        EXPECT_EQ(entryWindowClass(entry), names->second) << entry;
    }
    EXPECT_EQ(session.x().windowPid(session.window()),
              static_cast<unsigned long>(session.game().pid()));
}

TEST(GameWindow, MovesTheCarOnePixelPerKeyAndChangesLevelAtTheLeftEdge) {
    GameSession session;
    ASSERT_EQ(session.waitForGeometry(kFullScreen), "");
    ASSERT_EQ(session.startRace(), "");

    session.x().type("6");
    const ScriptedScreen moved = scriptedScreen({" ", "6"});
    ASSERT_EQ(moved.state.playerX, 11);
    std::string wrong = session.waitForFrame(kStretchedPicture, [&](const FrameRgb& f) {
        return compareRegion(f, moved.frame, aroundCar(moved.state.playerX, moved.state.playerY));
    });
    EXPECT_EQ(wrong, "") << "the car at (11, 80)";

    // From 11 to -12, the edge; the next poll without a key takes the car to level 8.
    std::vector<std::string> keys = {" ", "6"};
    for (int i = 0; i < 23; ++i) {
        keys.emplace_back("4");
    }
    session.x().type(std::string(23, '4'), 40ms);
    const ScriptedScreen level8 = scriptedScreen(keys, 1);
    ASSERT_EQ(level8.state.playerLevel, 8);
    ASSERT_EQ(level8.state.playerX, 288);
    wrong = session.waitForFrame(
        kStretchedPicture, [&](const FrameRgb& f) { return checkRaceScreen(f, 8, level8.frame); });
    EXPECT_EQ(wrong, "") << "level 8 with the car at (288, 80)";
    if (!wrong.empty()) {
        session.saveLastCapture(testName());
    }
}

TEST(GameWindow, AltEnterCyclesTheDisplayModes) {
    GameSession session;
    ASSERT_EQ(session.waitForGeometry(kFullScreen), "");
    expectPage(session, {}, kStretchedPicture, "stretched");
    const auto altEnter = [&] { session.x().tap(XK_Return, {XK_Alt_L}); };
    const auto smoothed = [](const Rect& picture) {
        return [picture](const Image& image) {
            FrameRgb ignored;
            // Bars stay black; blends of the text's yellow with black are in no palette.
            std::string wrong = unscale(image, picture, ignored);
            if (wrong.find("outside the picture") != std::string::npos) {
                return wrong;
            }
            return countBlends(image, picture) > 100 ? std::string()
                                                     : std::string("no smoothing seen");
        };
    };

    altEnter();
    EXPECT_EQ(session.waitForImage(smoothed(kStretchedPicture)), "") << "stretched smoothed";
    EXPECT_EQ(session.waitForGeometry(kFullScreen), "");

    altEnter();
    expectPage(session, {}, kSquarePicture, "square pixels between black bars");
    EXPECT_EQ(session.waitForGeometry(kFullScreen), "");

    altEnter();
    EXPECT_EQ(session.waitForImage(smoothed(kSquarePicture)), "") << "square pixels smoothed";

    altEnter();
    EXPECT_EQ(session.waitForGeometry(Rect{0, 0, 640, 400}), "") << "windowed";
    expectPage(session, {}, kWindowedPicture, "windowed");

    altEnter();
    EXPECT_EQ(session.waitForGeometry(kFullScreen), "") << "full screen again";
    expectPage(session, {}, kStretchedPicture, "stretched again");

    // The keys were display actions only: the page still answers "6".
    session.x().type("6");
    expectPage(session, {"6"}, kStretchedPicture, "model 2 after the display changes");
}

// A held game shows its smoothed picture once the window has handled Alt+Enter, and with it
// every key typed before it: the keys of one connection are handled in order.
std::string afterAltEnterSmoothed(GameSession& session) {
    session.x().tap(XK_Return, {XK_Alt_L});
    return session.waitForImage([](const Image& image) {
        return countBlends(image, kStretchedPicture) > 100 ? std::string()
                                                           : std::string("no smoothing seen");
    });
}

TEST(GameWindow, PauseHoldsTheGameUntilTheNextKeyWhichIsNotQueued) {
    GameSession session;
    ASSERT_EQ(session.waitForGeometry(kFullScreen), "");
    ASSERT_EQ(session.startRace(), "");
    ASSERT_EQ(expectDrawing(session), "") << "the race redraws by itself while no key comes";

    session.x().tap(XK_Pause);
    ASSERT_EQ(session.waitUntilHeld(), "") << "Pause did not hold the game";
    // The locks and the lone modifiers leave the pause alone; Caps Lock and Num Lock twice, so
    // that they end as they began.
    for (const KeySymbol key : std::initializer_list<KeySymbol>{
             XK_Scroll_Lock, XK_Caps_Lock, XK_Caps_Lock, XK_Num_Lock, XK_Num_Lock, XK_Shift_L,
             XK_Control_L, XK_Alt_L, XK_Super_L}) {
        session.x().tap(key);
    }
    ASSERT_EQ(afterAltEnterSmoothed(session), "") << "Alt+Enter did not change the display";
    EXPECT_EQ(session.waitUntilHeld(5s), "") << "a lock or a lone modifier ended the pause";

    // "6" ends the pause and goes no further: the car stays at (10, 80).
    session.x().type("6");
    EXPECT_EQ(expectDrawing(session), "") << "the game did not resume";
    const ScriptedScreen unmoved = scriptedScreen({" "});
    // Back to the unsmoothed picture, four display steps on.
    for (int i = 0; i < 4; ++i) {
        session.x().tap(XK_Return, {XK_Alt_L});
    }
    ASSERT_EQ(session.waitForGeometry(kFullScreen), "");
    std::string wrong = session.waitForFrame(kStretchedPicture, [&](const FrameRgb& f) {
        return compareRegion(f, unmoved.frame, aroundCar(10, 80));
    });
    EXPECT_EQ(wrong, "") << "the key that ended the pause moved the car";

    session.x().type("6");
    const ScriptedScreen moved = scriptedScreen({" ", "6"});
    wrong = session.waitForFrame(kStretchedPicture, [&](const FrameRgb& f) {
        return compareRegion(f, moved.frame, aroundCar(11, 80));
    });
    EXPECT_EQ(wrong, "") << "the next key did not move the car";

    // Ctrl+Break ends the game even while it is held.
    session.x().tap(XK_Pause);
    ASSERT_EQ(session.waitUntilHeld(), "") << "the second Pause did not hold the game";
    session.x().tap(XK_Pause, {XK_Control_L});
    EXPECT_EQ(expectExit(session), "");
}

// How the player ends the game, and what the game is doing meanwhile.
using Ending = GameSession::Ending;
struct ExitCase {
    const char* name;
    bool windowManager;
    bool displayOption;
    Stage stage;
    Ending ending;
};

class GameExit : public ::testing::TestWithParam<ExitCase> {};

std::ostream& operator<<(std::ostream& out, const ExitCase& c) {
    return out << c.name;
}

std::string exitCaseName(const ::testing::TestParamInfo<ExitCase>& param) {
    return param.param.name;
}

TEST_P(GameExit, EndsAtOnceWithExitCodeZeroAndNoMessage) {
    const ExitCase& c = GetParam();
    GameSession session(
        GameSession::Options{.windowManager = c.windowManager, .displayOption = c.displayOption});
    ASSERT_EQ(reach(session, c.stage), "");
    session.end(c.ending);
    EXPECT_EQ(expectExit(session), "");
}

// name | window manager | -display option | what the game is doing | how it is ended
INSTANTIATE_TEST_SUITE_P(Endings, GameExit,
                         ::testing::Values(ExitCase{"CloseRequestOnTheSelectionPage", false, false,
                                                    Stage::Selection, Ending::CloseRequest},
                                           ExitCase{"AltF4WithoutWindowManagerDuringTheCountdown",
                                                    false, false, Stage::Countdown, Ending::AltF4},
                                           ExitCase{"AltF4UnderAWindowManagerDuringTheRace", true,
                                                    false, Stage::Race, Ending::AltF4},
                                           ExitCase{"CtrlBreakDuringTheRaceOnADisplayNamedByOption",
                                                    false, true, Stage::Race, Ending::CtrlBreak}),
                         exitCaseName);

// Faults from outside: the game must end at once, whatever it is doing, not wait on something
// first. It takes well under a second; the bound only tells a game that waits (for a reply of
// the toolkit's, a thread, a timer) from one that ends, with room for a loaded machine and the
// sanitizers, and the time it took is printed.
constexpr Milliseconds kFaultExitBound = 5s;

struct Ended {
    std::optional<int> status;
    Milliseconds after{};
};

Ended waitForEnd(GameSession& session, Clock::time_point since) {
    const auto status = session.game().waitExit(kExitTimeout);
    const Ended ended{status, std::chrono::duration_cast<Milliseconds>(Clock::now() - since)};
    ::testing::Test::RecordProperty("ended_after_ms", static_cast<int>(ended.after.count()));
    std::printf("ended %lld ms after the fault\n", static_cast<long long>(ended.after.count()));
    return ended;
}

class DisplayLoss : public ::testing::TestWithParam<Stage> {};

TEST_P(DisplayLoss, FailsWithOneLineAndExitCodeOne) {
    GameSession session;
    ASSERT_EQ(reach(session, GetParam()), "");
    const auto lost = Clock::now();
    session.loseDisplay();
    const Ended ended = waitForEnd(session, lost);
    ASSERT_TRUE(ended.status) << "the game still runs without its display";
    EXPECT_EQ(describeStatus(*ended.status), "exit code 1");
    EXPECT_LE(ended.after, kFaultExitBound) << "ended " << ended.after.count() << " ms late";
    const std::string said = session.game().standardError();
    EXPECT_NE(said.find("display was lost"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(session.game().standardOutput(), "");
    RecordProperty("msToExit", static_cast<int>(ended.after.count()));
}

std::string stageName(const ::testing::TestParamInfo<Stage>& param) {
    constexpr std::array kNames = {"Selection", "Countdown", "Race", "Paused"};
    return kNames[static_cast<std::size_t>(param.param)];
}

INSTANTIATE_TEST_SUITE_P(States, DisplayLoss,
                         ::testing::Values(Stage::Selection, Stage::Countdown, Stage::Race,
                                           Stage::Paused),
                         stageName);

// Another program destroys the game's window: it ends as if closed, every time.
class WindowDestroyed : public ::testing::TestWithParam<bool> {};

TEST_P(WindowDestroyed, EndsTheGameWithExitCodeZeroEveryTime) {
    constexpr int kRuns = 10;
    constexpr std::array kStages = {Stage::Race, Stage::Paused, Stage::Selection, Stage::Countdown};
    for (int run = 0; run < kRuns; ++run) {
        const Stage stage = kStages[static_cast<std::size_t>(run) % kStages.size()];
        SCOPED_TRACE("run " + std::to_string(run + 1) + ", " + describe(stage));
        GameSession session(GameSession::Options{.windowManager = GetParam()});
        ASSERT_EQ(reach(session, stage), "");
        const auto destroyed = Clock::now();
        session.x().destroyWindow(session.window());
        const Ended ended = waitForEnd(session, destroyed);
        ASSERT_TRUE(ended.status) << "the game still runs without its window";
        EXPECT_EQ(describeStatus(*ended.status), "exit code 0");
        EXPECT_LE(ended.after, kFaultExitBound) << "ended " << ended.after.count() << " ms late";
        EXPECT_EQ(session.game().standardOutput() + session.game().standardError(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutWindowManager, WindowDestroyed, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return std::string(param.param ? "UnderAWindowManager"
                                                            : "WithoutWindowManager");
                         });

TEST(GameWindow, ProgramKeysActAtTheFirstPressWhilePausedAndLeaveTheGameHeld) {
    GameSession session;
    ASSERT_EQ(reach(session, Stage::Paused), "");
    // Alt+Enter: the smoothed picture at once, of the same frame, and the game still held.
    EXPECT_EQ(afterAltEnterSmoothed(session), "")
        << "Alt+Enter did not change the display while paused";
    EXPECT_EQ(session.waitUntilHeld(5s), "") << "Alt+Enter ended the pause";

    // Alt+F4 ends the program at the first press.
    session.x().tap(XK_F4, {XK_Alt_L});
    EXPECT_EQ(expectExit(session), "");
}

// Nothing new comes from the paused game, so only the window's own redraw can restore what a
// covering window hid, or fill the window at its new size.
TEST(GameWindow, RedrawsAnExposedOrResizedWindowAtOnceUnderAWindowManager) {
    GameSession session(GameSession::Options{.windowManager = true});
    ASSERT_EQ(reach(session, Stage::Paused), "");
    FrameRgb held;
    ASSERT_EQ(session.waitForImage(
                  [&](const Image& image) { return unscale(image, kStretchedPicture, held); }),
              "");

    // The cover must really have hidden part of the picture before it goes. (The window's own
    // capture would not tell: the server may keep what a covered window holds.)
    const WindowId cover = session.x().cover(Rect{100, 100, 400, 300});
    ASSERT_TRUE(waitFor(
        [&] {
            const auto shown = session.x().captureScreen(Rect{300, 250, 1, 1});
            return shown && shown->at(0, 0) == 0xFFFFFF;
        },
        kScreenTimeout))
        << "the cover is not shown";
    session.x().destroyWindow(cover);
    const auto sameFrame = [&](const Rect& picture) {
        return [&held, picture](const Image& image) {
            FrameRgb now;
            if (std::string wrong = unscale(image, picture, now); !wrong.empty()) {
                return wrong;
            }
            return now == held ? std::string() : std::string("not the held frame");
        };
    };
    EXPECT_EQ(session.waitForImage(sameFrame(kStretchedPicture), 2s), "")
        << "the uncovered part was not redrawn";

    // Four Alt+Enter make the window 640x400.
    for (int i = 0; i < 4; ++i) {
        session.x().tap(XK_Return, {XK_Alt_L});
    }
    const auto g = [&] { return session.x().geometry(session.window()); };
    ASSERT_TRUE(waitFor([&] { return g() && g()->width == 640 && g()->height == 400; }, 5s));
    EXPECT_EQ(session.waitForImage(sameFrame(kWindowedPicture), 2s), "")
        << "the resized window does not show the held frame";
}

// Nobody can see a minimised window: the game holds, and goes on by itself once it is shown.
TEST(GameWindow, AMinimisedWindowHoldsTheGameUntilItIsShownAgain) {
    GameSession session;
    ASSERT_EQ(reach(session, Stage::Race), "");
    session.x().unmap(session.window());
    EXPECT_EQ(session.waitUntilHeld(), "") << "the game went on in a minimised window";
    session.x().map(session.window());
    ASSERT_TRUE(waitFor([&] { return session.x().viewable(session.window()); }, kScreenTimeout));
    EXPECT_EQ(expectDrawing(session), "") << "the game did not go on once shown";
    EXPECT_FALSE(session.gameHeld());
}

TEST(GameWindow, KeysTheToolkitNeverReportsEndTheCountdownWaits) {
    GameSession session;
    ASSERT_EQ(reach(session, Stage::Countdown), "");
    // Each digit waits a second unless a key goes down: each of the two keys brings the next
    // digit at once, where the countdown alone would take most of a second.
    for (const auto& [key, digit] : {std::pair<KeySymbol, char>{XK_Scroll_Lock, '2'},
                                     std::pair<KeySymbol, char>{XK_Menu, '1'}}) {
        const auto pressed = Clock::now();
        session.x().tap(key);
        const FramePixels next = countdownDigit(digit);
        ASSERT_EQ(session.waitForFrame(
                      kStretchedPicture,
                      [&](const FrameRgb& f) { return compareRegion(f, next, kDigitCell); }),
                  "");
        const auto after = std::chrono::duration_cast<Milliseconds>(Clock::now() - pressed);
        EXPECT_LT(after, 600ms) << "\"" << digit << "\" came " << after.count()
                                << " ms after its key";
    }
}

TEST(GameWindow, WithoutADisplayFailsWithTheToolkitsMessage) {
    Process game(
        Process::Options{.argv = {kGameProgram}, .environment = {{"DISPLAY", std::nullopt}}});
    const auto status = game.waitExit(kStartTimeout);
    ASSERT_TRUE(status) << "the game still runs";
    ASSERT_TRUE(WIFEXITED(*status)) << describeStatus(*status);
    EXPECT_NE(WEXITSTATUS(*status), 0);
    // The toolkit's one line, and nothing else: no crash report, no sanitizer finding.
    const std::string said = game.standardError();
    EXPECT_NE(said.find("failed to open display"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

}  // namespace
}  // namespace racer::e2e
