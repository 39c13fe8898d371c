// What the page should show, computed with the game's own code on the scripted platform, for
// the page's tests in the browser. Prints one JSON object:
//
//   web_expected_frames screen [KEY...]  the frame and the player's car once the game has taken
//                                        the keys, one per poll
//   web_expected_frames digit D          the countdown digit alone in its text cell
//   web_expected_frames car MODEL X Y    a car alone at (X, Y) in its model's colours
//   web_expected_frames walls LEVEL      1 where the wall sweep paints on LEVEL, 0 elsewhere
//
// Every object also carries the palette as 0xRRGGBB values. Frames are hexadecimal palette
// indices, row by row from the top-left pixel.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "course/LevelTable.h"
#include "game/GameLoop.h"
#include "game/core/CarCatalogue.h"
#include "game/core/GameState.h"
#include "platform/shared/Frame.h"
#include "platform/shared/Palette.h"
#include "tests/support/ScriptedPlatform.h"

namespace racer {
namespace {

std::string hexFrame(const FramePixels& frame) {
    static constexpr std::string_view kDigits = "0123456789abcdef";
    std::string text;
    text.reserve(frame.size() * 2);
    for (const std::uint8_t p : frame) {
        text += kDigits[p >> 4];
        text += kDigits[p & 15];
    }
    return text;
}

void print(const FramePixels& frame, const std::string& extra = "") {
    std::printf("{\"palette\": [");
    for (std::size_t i = 0; i < kVgaPalette.size(); ++i) {
        const Dac6& c = kVgaPalette[i];
        const unsigned rgb = unsigned{dacTo8Bit(c.red)} << 16 | unsigned{dacTo8Bit(c.green)} << 8 |
                             unsigned{dacTo8Bit(c.blue)};
        std::printf("%s%u", i == 0 ? "" : ", ", rgb);
    }
    std::printf("], \"frame\": \"%s\"%s}\n", hexFrame(frame).c_str(), extra.c_str());
}

int screen(const std::vector<std::string>& keys) {
    // Any time of day will do: the tests compare only what the clock does not decide.
    testing::ScriptedPlatform platform(12 * 3600 * 1000);
    for (const std::string& key : keys) {
        platform.type(key);
    }
    platform.endRunWhenScriptEnds();
    GameState state;
    try {
        GamePhase phase = GamePhase::StartUp;
        for (;;) {
            phase = runPhase(phase, state, platform);
        }
    } catch (const testing::ScriptedPlatform::ScriptEnded&) {
    }
    const std::string extra = ", \"playerModel\": " + std::to_string(state.playerModel) +
                              ", \"playerX\": " + std::to_string(state.playerX) +
                              ", \"playerY\": " + std::to_string(state.playerY) +
                              ", \"playerLevel\": " + std::to_string(state.playerLevel);
    print(platform.frame().snapshot(), extra);
    return 0;
}

int digit(char d) {
    testing::ScriptedPlatform platform;
    platform.setScreenMode();
    platform.setTextColor(15);
    platform.locateCursor(1, 1);
    platform.printText(std::string(1, d));
    print(platform.frame().snapshot());
    return 0;
}

int car(int model, int x, int y) {
    testing::ScriptedPlatform platform;
    platform.setScreenMode();
    const CarModel& c = kCarCatalogue.at(static_cast<std::size_t>(model - 1));
    drawCar(platform, static_cast<float>(model), static_cast<float>(x), static_cast<float>(y),
            static_cast<float>(c.bodyColor), static_cast<float>(c.cabinColor),
            static_cast<float>(c.glassColor));
    print(platform.frame().snapshot());
    return 0;
}

int walls(int level) {
    FramePixels mask{};
    for (int x = 0; x < kFrameWidth; ++x) {
        const WallSpan span = levelRow(level)[static_cast<std::size_t>(segmentOfColumn(x))];
        for (int y = 0; y < kFrameHeight; ++y) {
            const bool wall = (y >= 1 && y <= span.top) || y >= span.bottom;
            mask[static_cast<std::size_t>(y * kFrameWidth + x)] = wall ? 1 : 0;
        }
    }
    print(mask);
    return 0;
}

}  // namespace
}  // namespace racer

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "screen") {
        return racer::screen({args.begin() + 1, args.end()});
    }
    if (args.size() == 2 && args[0] == "digit" && args[1].size() == 1) {
        return racer::digit(args[1][0]);
    }
    if (args.size() == 4 && args[0] == "car") {
        return racer::car(std::atoi(args[1].c_str()), std::atoi(args[2].c_str()),
                          std::atoi(args[3].c_str()));
    }
    if (args.size() == 2 && args[0] == "walls") {
        return racer::walls(std::atoi(args[1].c_str()));
    }
    std::fprintf(stderr,
                 "usage: web_expected_frames screen [KEY...] | digit D | car MODEL X Y | "
                 "walls LEVEL\n");
    return 2;
}
