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
//   web_expected_frames replay-at FILE P the frame at pass boundary P (0 is the start, P the end
//                                        of pass P - 1) of a replay from its start, headless,
//                                        with the boundary's recorded time and the replay's
//                                        passes and length; P as tMS is the last boundary at
//                                        or before MS of recorded time
//   web_expected_frames viewer-keys      the viewer's keys as the page is handed them: pairs of
//                                        keys and action
//   web_expected_frames damaged DIR      writes the damaged and forged replay files into DIR:
//                                        each file's name, whether it verifies, whether the
//                                        reader refuses it, and the line a verification gives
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

#include "game/GameLoop.h"
#include "game/core/GameState.h"
#include "platform/headless/ScriptedPlatform.h"
#include "platform/shared/Frame.h"
#include "platform/shared/KeyGuide.h"
#include "replay/engine/ReplayEngine.h"
#include "replay/format/ReplayFormat.h"
#include "replay/watching/ReplayTimeline.h"
#include "replay/watching/ReplayViewer.h"
#include "tests/replay/DamagedFiles.h"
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

std::variant<Replay, int> readReplay(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    auto parsed = parseReplay(text.str());
    if (const auto* error = std::get_if<ReplayFileError>(&parsed)) {
        std::fprintf(stderr, "%s: line %d: %s\n", path.c_str(), error->line, error->what.c_str());
        return 1;
    }
    return std::get<Replay>(std::move(parsed));
}

int replay(const std::string& path) {
    const auto read = readReplay(path);
    if (const int* failed = std::get_if<int>(&read)) {
        return *failed;
    }
    FramePixels last{};
    const ReplayOutcome outcome = verifyReplay(std::get<Replay>(read), {}, &last);
    print(last, std::string(", \"matched\": ") + (outcome.matched() ? "true" : "false"));
    return 0;
}

// A plain replay from the start, by the replay engine, to the boundary: what the page's viewer
// must show when it stands there, however it got there.
int replayAt(const std::string& path, const std::string& where) {
    const auto read = readReplay(path);
    if (const int* failed = std::get_if<int>(&read)) {
        return *failed;
    }
    const Replay& replay = std::get<Replay>(read);
    const ReplayTimeline timeline{PackedReplay(replay)};
    const std::uint64_t boundary =
        where.starts_with('t') ? timeline.boundaryAt(std::strtoull(where.c_str() + 1, nullptr, 10))
                               : std::strtoull(where.c_str(), nullptr, 10);
    if (boundary >= timeline.boundaries()) {
        std::fprintf(stderr, "%s has boundaries 0 to %llu\n", path.c_str(),
                     static_cast<unsigned long long>(timeline.boundaries() - 1));
        return 1;
    }
    HeadlessStage stage;
    ReplayCursor file(std::make_shared<const PackedReplay>(replay));
    ReplayEngine engine(file, stage);
    while (!engine.ended() && !(engine.run().atBoundary && engine.run().boundary >= boundary)) {
        engine.runPhase(ReplayEngine::Drive::Headless);
    }
    if (engine.ended()) {
        std::fprintf(stderr, "%s ends at boundary %llu\n", path.c_str(),
                     static_cast<unsigned long long>(engine.run().boundary));
        return 1;
    }
    // The frame as the boundary leaves it.
    FramePixels frame{};
    stage.platform().frame().snapshot(frame);
    const auto number = [](std::uint64_t n) { return std::to_string(n); };
    print(frame, ", \"boundary\": " + number(boundary) +
                     ", \"boundaryMs\": " + number(timeline.boundaryMs(boundary)) +
                     ", \"passes\": " + number(timeline.boundaries() - 1) +
                     ", \"totalMs\": " + number(timeline.totalMs()));
    return 0;
}

int viewerKeys() {
    std::printf("{\"keys\": [");
    bool first = true;
    for (const KeyGuideEntry& entry : kViewerKeyGuide) {
        std::printf("%s[\"%.*s\", \"%.*s\"]", first ? "" : ", ",
                    static_cast<int>(entry.keys.size()), entry.keys.data(),
                    static_cast<int>(entry.action.size()), entry.action.data());
        first = false;
    }
    std::printf("]}\n");
    return 0;
}

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            constexpr std::string_view kHex = "0123456789abcdef";
            out += "\\u00";
            out += kHex[static_cast<unsigned char>(c) >> 4];
            out += kHex[static_cast<unsigned char>(c) & 15];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

int damaged(const std::string& folder) {
    std::printf("{\"files\": [");
    bool first = true;
    for (const testing::DamagedFile& file : testing::damagedFiles()) {
        const std::string name = file.name + ".rpl";
        std::ofstream(folder + "/" + name, std::ios::binary) << file.text;
        const auto parsed = parseReplay(file.text);
        const auto* error = std::get_if<ReplayFileError>(&parsed);
        const std::string line = error != nullptr
                                     ? "line " + std::to_string(error->line) + ": " + error->what
                                     : describe(verifyReplay(std::get<Replay>(parsed)));
        std::printf("%s{\"name\": %s, \"matched\": %s, \"refused\": %s, \"line\": %s}",
                    first ? "" : ", ", jsonString(name).c_str(), file.matched ? "true" : "false",
                    error != nullptr ? "true" : "false", jsonString(name + ": " + line).c_str());
        first = false;
    }
    std::printf("]}\n");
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
    if (args.size() == 3 && args[0] == "replay-at") {
        return racer::replayAt(args[1], args[2]);
    }
    if (args.size() == 1 && args[0] == "viewer-keys") {
        return racer::viewerKeys();
    }
    if (args.size() == 2 && args[0] == "damaged") {
        return racer::damaged(args[1]);
    }
    std::fprintf(stderr,
                 "usage: web_expected_frames screen [KEY...] | digit D | car MODEL X Y | "
                 "walls LEVEL | replay FILE | replay-at FILE PASS|tMS | viewer-keys | "
                 "damaged DIR\n");
    return 2;
}
