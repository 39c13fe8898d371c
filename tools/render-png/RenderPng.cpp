// Renders the game's icon and the README pictures with the game's own drawing code, so that they
// always show the cars, the text and the walls exactly as the game draws them.
//
// Usage: render-png <icon-dir> <image-dir>
//
// Writes <icon-dir>/passage-racer-{32,64,192,256,512}.png (car model 1 on the game's black; the
// desktop installs 32, 64 and 256, the page's manifest names 192 and 512) and
// <image-dir>/selection.png, <image-dir>/race.png (the selection page of model 1 and the first
// race screen of level 1, doubled in size). Every picture is an indexed PNG with the VGA default
// palette, scaled by whole factors without smoothing. The clock stands still at a fixed time of
// day, so every run writes the same bytes.

#include <png.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/GameLoop.h"
#include "game/core/CarCatalogue.h"
#include "game/core/GamePhase.h"
#include "game/core/GameState.h"
#include "platform/headless/ScriptedPlatform.h"
#include "platform/shared/Frame.h"
#include "platform/shared/Palette.h"

namespace {

// Noon: a time of day that fixes the rival's model and the wall colours of the race picture.
constexpr std::uint32_t kTimeOfDayMs = 12 * 3600 * 1000;

// A rectangle of palette indices, row by row.
struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

IndexedImage crop(const racer::Frame& frame, int left, int top, int width, int height) {
    IndexedImage image{width, height, {}};
    image.pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x) {
            image.pixels.push_back(frame.pixel(x, y));
        }
    }
    return image;
}

IndexedImage wholeFrame(const racer::Frame& frame) {
    return crop(frame, 0, 0, racer::kFrameWidth, racer::kFrameHeight);
}

// Nearest-neighbour enlargement by a whole factor: every pixel becomes a factor x factor block.
IndexedImage scaled(const IndexedImage& source, int factor) {
    IndexedImage image{source.width * factor, source.height * factor, {}};
    image.pixels.reserve(static_cast<std::size_t>(image.width) *
                         static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const auto at = static_cast<std::size_t>((y / factor) * source.width + x / factor);
            image.pixels.push_back(source.pixels[at]);
        }
    }
    return image;
}

// Writes an 8-bit indexed PNG with the VGA palette through libpng's simplified API.
void writePng(const std::filesystem::path& path, const IndexedImage& image) {
    constexpr std::size_t kEntries = 256;
    std::array<std::uint8_t, kEntries * 3> colormap{};
    for (std::size_t i = 0; i < kEntries; ++i) {
        const racer::Dac6& dac = racer::kVgaPalette[i];
        colormap[i * 3 + 0] = racer::dacTo8Bit(dac.red);
        colormap[i * 3 + 1] = racer::dacTo8Bit(dac.green);
        colormap[i * 3 + 2] = racer::dacTo8Bit(dac.blue);
    }

    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB_COLORMAP;
    png.colormap_entries = kEntries;
    const std::string file = path.string();
    if (png_image_write_to_file(&png, file.c_str(), 0, image.pixels.data(), image.width,
                                colormap.data()) == 0) {
        const std::string message = png.message;
        png_image_free(&png);
        throw std::runtime_error(file + ": " + message);
    }
    std::cout << "wrote " << file << " (" << image.width << "x" << image.height << ")\n";
}

// Stops the run with a message when the frame does not hold what the picture is meant to show,
// rather than commit a wrong picture.
void expectPixel(const racer::Frame& frame, int x, int y, int index, const char* what) {
    if (frame.pixel(x, y) != index) {
        throw std::runtime_error(std::string("unexpected frame: ") + what);
    }
}

// Runs the game's phases from `phase` until one of them names `until` as the next phase.
racer::GamePhase runUntil(racer::GamePhase phase, racer::GamePhase until, racer::GameState& state,
                          racer::Platform& platform) {
    // The phases before the first race screen are few; a bound keeps a changed phase order
    // from hanging the tool.
    constexpr int kMaxPhases = 16;
    for (int step = 0; step < kMaxPhases; ++step) {
        phase = racer::runPhase(phase, state, platform);
        if (phase == until) {
            return phase;
        }
    }
    throw std::runtime_error("the game did not reach phase " +
                             std::string(racer::phaseName(until)));
}

void renderIcons(const std::filesystem::path& dir) {
    racer::ScriptedPlatform platform(kTimeOfDayMs);
    platform.setScreenMode();
    // Model 1's 16x11 box in the middle of a 16x16 square, a little low, as if on a road. The
    // square keeps the game's black: the white windscreen would vanish on a light panel.
    constexpr int kSquare = 16;
    constexpr int kTop = 3;
    const racer::CarModel& car = racer::kCarCatalogue[0];
    racer::drawCar(platform, static_cast<float>(car.number), 0, kTop,
                   static_cast<float>(car.bodyColor), static_cast<float>(car.cabinColor),
                   static_cast<float>(car.glassColor));
    expectPixel(platform.frame(), 0, kTop + 10, car.bodyColor, "no car in the icon square");

    const IndexedImage square = crop(platform.frame(), 0, 0, kSquare, kSquare);
    for (int size : {32, 64, 192, 256, 512}) {
        writePng(dir / ("passage-racer-" + std::to_string(size) + ".png"),
                 scaled(square, size / kSquare));
    }
}

void renderScreens(const std::filesystem::path& dir) {
    // The clock stands still at noon; the first poll finds the space bar, which takes the model
    // shown on the selection page.
    racer::ScriptedPlatform platform(kTimeOfDayMs);
    platform.type(" ");
    racer::GameState state;
    constexpr int kFactor = 2;

    // StartUp, then the selection page of model 1; the space bar ends the selection.
    racer::GamePhase phase =
        runUntil(racer::GamePhase::StartUp, racer::GamePhase::RivalDraw, state, platform);
    expectPixel(platform.frame(), 10, 90, racer::kCarCatalogue[0].bodyColor,
                "no car on the selection page");
    writePng(dir / "selection.png", scaled(wholeFrame(platform.frame()), kFactor));

    // The rival, level 1 and the first race screen, before its countdown.
    runUntil(phase, racer::GamePhase::Countdown, state, platform);
    if (state.playerLevel != 1 || state.rivalLevel != 1) {
        throw std::runtime_error("the race did not start on level 1");
    }
    expectPixel(platform.frame(), 10, 90, racer::kCarCatalogue[0].bodyColor,
                "no player's car on the race screen");
    writePng(dir / "race.png", scaled(wholeFrame(platform.frame()), kFactor));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: render-png <icon-dir> <image-dir>\n";
        return 2;
    }
    try {
        const std::filesystem::path iconDir = argv[1];
        const std::filesystem::path imageDir = argv[2];
        std::filesystem::create_directories(iconDir);
        std::filesystem::create_directories(imageDir);
        renderIcons(iconDir);
        renderScreens(imageDir);
    } catch (const std::exception& error) {
        std::cerr << "render-png: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
