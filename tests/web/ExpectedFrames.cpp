// What the page should show, computed with the game's own code on the scripted platform, for
// the page's tests in the browser. Prints one JSON object:
//
//   web_expected_frames screen [KEY...]  the frame and the player's car once the game has taken
//                                        the keys, one per poll
//   web_expected_frames digit D          the countdown digit alone in its text cell
//   web_expected_frames car MODEL X Y    a car alone at (X, Y) in its model's colours
//   web_expected_frames walls LEVEL      1 where the wall sweep paints on LEVEL, 0 elsewhere
//   web_expected_frames replay FILE      the frame a replay file ends on, replayed headless, and
//                                        whether it matched its recording
//
// Every object also carries the palette as 0xRRGGBB values. Frames are hexadecimal palette
// indices, row by row from the top-left pixel.

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/shared/Frame.h"
#include "replay/ReplayFormat.h"
#include "replay/ReplayPlayer.h"
#include "tests/support/ExpectedScreens.h"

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
    const auto& palette = testing::paletteRgb();
    for (std::size_t i = 0; i < palette.size(); ++i) {
        std::printf("%s%u", i == 0 ? "" : ", ", palette[i]);
    }
    std::printf("], \"frame\": \"%s\"%s}\n", hexFrame(frame).c_str(), extra.c_str());
}

int screen(const std::vector<std::string>& keys) {
    const testing::ScriptedScreen shown = testing::scriptedScreen(keys);
    const std::string extra = ", \"playerModel\": " + std::to_string(shown.state.playerModel) +
                              ", \"playerX\": " + std::to_string(shown.state.playerX) +
                              ", \"playerY\": " + std::to_string(shown.state.playerY) +
                              ", \"playerLevel\": " + std::to_string(shown.state.playerLevel);
    print(shown.frame, extra);
    return 0;
}

int digit(char d) {
    print(testing::countdownDigit(d));
    return 0;
}

int car(int model, int x, int y) {
    print(testing::carAlone(model, x, y));
    return 0;
}

int walls(int level) {
    FramePixels mask{};
    for (int y = 0; y < kFrameHeight; ++y) {
        for (int x = 0; x < kFrameWidth; ++x) {
            mask[static_cast<std::size_t>(y * kFrameWidth + x)] =
                testing::isWallPixel(level, x, y) ? 1 : 0;
        }
    }
    print(mask);
    return 0;
}

int replay(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    const auto parsed = parseReplay(text.str());
    if (const auto* error = std::get_if<ReplayFileError>(&parsed)) {
        std::fprintf(stderr, "%s: line %d: %s\n", path.c_str(), error->line, error->what.c_str());
        return 1;
    }
    FramePixels last{};
    const ReplayOutcome outcome = verifyReplay(std::get<Replay>(parsed), {}, &last);
    print(last, std::string(", \"matched\": ") + (outcome.matched() ? "true" : "false"));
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
    if (args.size() == 2 && args[0] == "replay") {
        return racer::replay(args[1]);
    }
    std::fprintf(stderr,
                 "usage: web_expected_frames screen [KEY...] | digit D | car MODEL X Y | "
                 "walls LEVEL | replay FILE\n");
    return 2;
}
