#include "game/selection/SelectionScreen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/core/CarCatalogue.h"
#include "game/core/GameState.h"
#include "game/selection/StartUp.h"
#include "platform/headless/ScriptedPlatform.h"
#include "tests/support/FrameCompare.h"

namespace racer {
namespace {

using namespace std::string_literals;
using testing::blankFrame;
using testing::frameDifference;
using testing::paintCar;
using testing::paintText;
using testing::Pixel;
using testing::pixelAt;

struct PageLook {
    std::string_view name;
    std::uint8_t body;
    std::uint8_t cabin;
    std::uint8_t glass;
};

// What each model page shows: its catalogue entry's name and colours.
std::optional<PageLook> pageLook(int page) {
    const CarModel* model = findCarModel(static_cast<float>(page));
    if (model == nullptr) {
        return std::nullopt;
    }
    return PageLook{model->name, static_cast<std::uint8_t>(model->bodyColor),
                    static_cast<std::uint8_t>(model->cabinColor),
                    static_cast<std::uint8_t>(model->glassColor)};
}

// The frame of a page: the name at row 3, column 1 in colour 48 and the car at (10, 80);
// the blank pages are all 0.
FramePixels expectedPage(int page) {
    FramePixels frame = blankFrame();
    const std::optional<PageLook> look = pageLook(page);
    if (!look) {
        return frame;
    }
    paintText(frame, 3, 1, look->name, 48);
    paintCar(frame, {10, 80}, page, look->body, look->cabin, look->glass);
    if (page == 2) {
        // The line steps its y in single precision: from row 83 the sixth roof pixel comes out
        // at 81.49999 and rounds up to row 81, where at the origin it lands on offset (5, 2).
        pixelAt(frame, 15, 82) = 0;
        pixelAt(frame, 15, 81) = look->cabin;
    }
    return frame;
}

enum class Outcome { NextPage, Race, KeepsPolling };

struct KeyCase {
    int page;         // playerModel when the phase starts
    std::string key;  // the one key taken
    Outcome outcome;
    int nextModel;  // playerModel afterwards
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << "page " << c.page << ", key \"";
    for (char ch : c.key) {
        if (ch == '\0') {
            *os << "\\0";
        } else {
            *os << ch;
        }
    }
    *os << "\"";
}

std::vector<KeyCase> keyCases() {
    using enum Outcome;
    std::vector<KeyCase> cases{
        // "4" pages back; from a blank page it first moves 0 to 5, then back to model 4.
        {1, "4", NextPage, 0},
        {2, "4", NextPage, 1},
        {3, "4", NextPage, 2},
        {4, "4", NextPage, 3},
        {0, "4", NextPage, 4},
        {5, "4", NextPage, 4},
        // "6" pages forward; from a blank page it first moves 5 to 0, then on to model 1.
        {1, "6", NextPage, 2},
        {2, "6", NextPage, 3},
        {3, "6", NextPage, 4},
        {4, "6", NextPage, 5},
        {0, "6", NextPage, 1},
        {5, "6", NextPage, 1},
        // " " takes a model; a blank page refuses it.
        {1, " ", Race, 1},
        {2, " ", Race, 2},
        {3, " ", Race, 3},
        {4, " ", Race, 4},
        {0, " ", KeepsPolling, 0},
        {5, " ", KeepsPolling, 5},
    };
    // Only the whole one-character strings count: race keys, letters, no key at all, NUL plus
    // a scan code (arrows, keypad without Num Lock) and a string that merely starts with "4".
    for (const std::string& other : {"8"s, "2"s, "x"s, ""s, "\0K"s, "\0M"s, "44"s, "4 "s}) {
        for (int page = 0; page <= 5; ++page) {
            cases.push_back({page, other, KeepsPolling, page});
        }
    }
    return cases;
}

class SelectionKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(SelectionKeyTest, ShowsThePageThenActsOnTheKey) {
    const KeyCase& c = GetParam();
    ScriptedPlatform platform;
    GameState state;
    startUp(state, platform);
    state.playerModel = static_cast<float>(c.page);
    // Colours of a page shown earlier; a blank page must leave them alone.
    state.playerBodyColor = 7;
    state.playerCabinColor = 8;
    state.playerGlassColor = 9;

    // At the first poll the page must be on the frame. A marker drawn then shows whether the
    // key made the phase clear the frame.
    std::optional<FramePixels> shown;
    platform.onPoll = [&shown](ScriptedPlatform& p) {
        if (!shown) {
            shown = p.frame().snapshot();
            p.drawLine(300, 190, 300, 190, 77);
        }
    };
    platform.type(c.key).endRunWhenScriptEnds();

    std::optional<GamePhase> next;
    try {
        next = selectionScreen(state, platform);
    } catch (const ScriptedPlatform::ScriptEnded&) {
    }

    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(frameDifference(*shown, expectedPage(c.page)), "");
    EXPECT_EQ(state.lastKey, c.key);
    EXPECT_EQ(state.playerModel, static_cast<float>(c.nextModel));
    EXPECT_EQ(state.playerX, 10);
    EXPECT_EQ(state.playerY, 80);

    FramePixels untouched = *shown;
    pixelAt(untouched, 300, 190) = 77;
    switch (c.outcome) {
        case Outcome::KeepsPolling:
            // Polled again without redrawing, until the script ran out.
            EXPECT_FALSE(next.has_value());
            EXPECT_EQ(platform.pollCount(), 2u);
            EXPECT_EQ(frameDifference(platform.frame().snapshot(), untouched), "");
            break;
        case Outcome::Race:
            EXPECT_EQ(next, GamePhase::RivalDraw);
            EXPECT_EQ(platform.pollCount(), 1u);
            EXPECT_EQ(frameDifference(platform.frame().snapshot(), untouched), "");
            break;
        case Outcome::NextPage:
            // The phase runs again and redraws from a clear: the marker is gone.
            ASSERT_EQ(next, GamePhase::SelectionScreen);
            EXPECT_EQ(platform.pollCount(), 1u);
            EXPECT_THROW(selectionScreen(state, platform), ScriptedPlatform::ScriptEnded);
            EXPECT_EQ(frameDifference(platform.frame().snapshot(), expectedPage(c.nextModel)), "");
            break;
    }

    // The player's colours are those of the last model page shown, or the earlier ones.
    const int lastShown = c.outcome == Outcome::NextPage ? c.nextModel : c.page;
    const PageLook colours =
        pageLook(lastShown).value_or(pageLook(c.page).value_or(PageLook{"", 7, 8, 9}));
    EXPECT_EQ(state.playerBodyColor, colours.body);
    EXPECT_EQ(state.playerCabinColor, colours.cabin);
    EXPECT_EQ(state.playerGlassColor, colours.glass);
}

INSTANTIATE_TEST_SUITE_P(PagesAndKeys, SelectionKeyTest, ::testing::ValuesIn(keyCases()));

TEST(SelectionScreenTest, ModelTwosRoofStepsInSinglePrecisionOnThePage) {
    ScriptedPlatform platform;
    GameState state;
    startUp(state, platform);
    state.playerModel = 2;
    platform.type(" ");
    ASSERT_EQ(selectionScreen(state, platform), GamePhase::RivalDraw);

    // The roof runs from (10, 83) to (20, 80): its sixth pixel is (15, 81), not (15, 82).
    EXPECT_EQ(platform.frame().pixel(15, 81), 39);
    EXPECT_EQ(platform.frame().pixel(15, 82), 0);
}

}  // namespace
}  // namespace racer
