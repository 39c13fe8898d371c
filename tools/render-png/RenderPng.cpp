// Renders the game's icon and the README pictures with the game's own drawing code, so that they
// always show the cars, the text and the walls exactly as the game draws them.
//
// Usage: render-png <icon-dir> <image-dir>
//
// Writes <icon-dir>/passage-racer-{32,64,192,256,512}.png (car model 1 on the game's black; the
// desktop installs 32, 64 and 256, the page's manifest names 192 and 512),
// <icon-dir>/passage-racer-replay-{32,64,256}.png (the replay file's icon: a dark sheet with a
// folded corner, the car and a play mark, on a clear background) and
// <image-dir>/selection.png, <image-dir>/race.png (the selection page of model 1 and the first
// race screen of level 1, doubled in size). Every picture is an indexed PNG with the VGA default
// palette, scaled by whole factors without smoothing. The clock stands still at a fixed time of
// day, so every run writes the same bytes.

#include <png.h>

#include <algorithm>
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

// The palette index that a picture with a clear background paints its background in. The VGA
// palette ends in eight unused blacks; the last one never appears in anything the game draws.
constexpr int kClearIndex = 255;

// Writes an 8-bit indexed PNG with the VGA palette through libpng's simplified API. With `clear`,
// kClearIndex is written fully transparent.
void writePng(const std::filesystem::path& path, const IndexedImage& image, bool clear = false) {
    constexpr std::size_t kEntries = 256;
    const std::size_t channels = clear ? 4 : 3;
    std::vector<std::uint8_t> colormap(kEntries * channels);
    for (std::size_t i = 0; i < kEntries; ++i) {
        const racer::Dac6& dac = racer::kVgaPalette[i];
        colormap[i * channels + 0] = racer::dacTo8Bit(dac.red);
        colormap[i * channels + 1] = racer::dacTo8Bit(dac.green);
        colormap[i * channels + 2] = racer::dacTo8Bit(dac.blue);
        if (clear) {
            colormap[i * channels + 3] = i == static_cast<std::size_t>(kClearIndex) ? 0 : 255;
        }
    }

    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = clear ? PNG_FORMAT_RGBA_COLORMAP : PNG_FORMAT_RGB_COLORMAP;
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

// The replay file's icon, for file managers: a sheet, as file icons are, but dark like the game's
// screen, so that model 1's white windscreen stays visible; the car on it and a play mark below.
// Drawn on a 32x32 square: the car keeps its own 16x11 pixels at the smallest size.
void renderReplayIcons(const std::filesystem::path& dir) {
    racer::ScriptedPlatform platform(kTimeOfDayMs);
    platform.setScreenMode();
    constexpr int kSquare = 32;
    constexpr int kLeft = 5;      // the sheet's left edge
    constexpr int kRight = 26;    // its right edge
    constexpr int kTop = 1;       // its top edge
    constexpr int kBottom = 30;   // its bottom edge
    constexpr int kFold = 6;      // how far the top right corner is folded down
    constexpr int kOutline = 7;   // light grey
    constexpr int kFoldFill = 8;  // dark grey: the back of the folded corner
    constexpr int kPlay = 10;     // bright green
    const auto line = [&platform](int x1, int y1, int x2, int y2, int color) {
        platform.drawLine(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                          static_cast<float>(y2), color);
    };

    // Clear background, then the sheet row by row in the game's black, cut by the fold.
    for (int y = 0; y < kSquare; ++y) {
        line(0, y, kSquare - 1, y, kClearIndex);
    }
    const int foldLeft = kRight - kFold;
    for (int y = kTop; y <= kBottom; ++y) {
        line(kLeft, y, std::min(kRight, foldLeft + (y - kTop)), y, 0);
    }
    // The folded corner, filled, then every edge.
    for (int y = kTop; y <= kTop + kFold; ++y) {
        line(foldLeft, y, foldLeft + (y - kTop), y, kFoldFill);
    }
    line(kLeft, kTop, foldLeft, kTop, kOutline);
    line(foldLeft, kTop, kRight, kTop + kFold, kOutline);
    line(foldLeft, kTop, foldLeft, kTop + kFold, kOutline);
    line(foldLeft, kTop + kFold, kRight, kTop + kFold, kOutline);
    line(kRight, kTop + kFold, kRight, kBottom, kOutline);
    line(kLeft, kBottom, kRight, kBottom, kOutline);
    line(kLeft, kTop, kLeft, kBottom, kOutline);

    // Model 1 in the middle of the sheet, below the fold.
    constexpr int kCarLeft = 8;
    constexpr int kCarTop = 9;
    const racer::CarModel& car = racer::kCarCatalogue[0];
    racer::drawCar(platform, static_cast<float>(car.number), kCarLeft, kCarTop,
                   static_cast<float>(car.bodyColor), static_cast<float>(car.cabinColor),
                   static_cast<float>(car.glassColor));
    expectPixel(platform.frame(), kCarLeft, kCarTop + 10, car.bodyColor,
                "no car on the replay icon's sheet");

    // A play mark under the car: a triangle pointing right, 7 pixels tall.
    constexpr int kPlayLeft = 13;
    constexpr int kPlayMiddle = 25;
    constexpr int kPlayHalf = 3;
    for (int column = 0; column <= kPlayHalf; ++column) {
        line(kPlayLeft + column, kPlayMiddle - (kPlayHalf - column), kPlayLeft + column,
             kPlayMiddle + (kPlayHalf - column), kPlay);
    }
    expectPixel(platform.frame(), 0, 0, kClearIndex, "no clear background on the replay icon");

    const IndexedImage square = crop(platform.frame(), 0, 0, kSquare, kSquare);
    for (int size : {32, 64, 256}) {
        writePng(dir / ("passage-racer-replay-" + std::to_string(size) + ".png"),
                 scaled(square, size / kSquare), true);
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
        renderReplayIcons(iconDir);
        renderScreens(imageDir);
    } catch (const std::exception& error) {
        std::cerr << "render-png: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
