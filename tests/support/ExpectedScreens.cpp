/*
 * Plays the game's own phases and drawing calls on a scripted platform and hands back the
 * resulting pixels. Each frame function builds its own platform, so no screen or state carries
 * over from one call to the next; the palette table alone is kept between calls. The frames hold
 * palette indices, which paletteRgb turns into colours.
 */
#include "tests/support/ExpectedScreens.h"

#include <cstddef>

#include "game/GameLoop.h"
#include "game/core/CarCatalogue.h"
#include "game/course/LevelTable.h"
#include "platform/headless/ScriptedPlatform.h"
#include "platform/shared/Palette.h"

namespace racer::testing {

const std::array<std::uint32_t, 256>& paletteRgb() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> rgb{};
        for (std::size_t i = 0; i < rgb.size(); ++i) {
            const Dac6& c = kVgaPalette[i];
            rgb[i] = std::uint32_t{dacTo8Bit(c.red)} << 16 |
                     std::uint32_t{dacTo8Bit(c.green)} << 8 | std::uint32_t{dacTo8Bit(c.blue)};
        }
        return rgb;
    }();
    return table;
}

ScriptedScreen scriptedScreen(const std::vector<std::string>& keys, std::uint64_t emptyPolls) {
    // Any time of day will do: the callers compare only what the clock does not decide.
    ScriptedPlatform platform(12 * 3600 * 1000);
    for (const std::string& key : keys) {
        platform.type(key);
    }
    platform.emptyPolls(emptyPolls).endRunWhenScriptEnds();
    ScriptedScreen screen;
    try {
        GamePhase phase = GamePhase::StartUp;
        // The loop has no exit of its own: the platform's ScriptEnded exception leaves it.
        // `screen` lives outside the try block and runPhase works on its state in place, so what
        // the game reached survives the throw.
        for (;;) {
            phase = runPhase(phase, screen.state, platform);
        }
    } catch (const ScriptedPlatform::ScriptEnded&) {
    }
    platform.frame().snapshot(screen.frame);
    return screen;
}

FramePixels carAlone(int model, int x, int y) {
    ScriptedPlatform platform;
    platform.setScreenMode();
    // Models count from 1, the catalogue from 0.
    const CarModel& car = kCarCatalogue.at(static_cast<std::size_t>(model - 1));
    drawCar(platform, static_cast<float>(model), static_cast<float>(x), static_cast<float>(y),
            static_cast<float>(car.bodyColor), static_cast<float>(car.cabinColor),
            static_cast<float>(car.glassColor));
    return platform.frame().snapshot();
}

FramePixels countdownDigit(char digit) {
    ScriptedPlatform platform;
    platform.setScreenMode();
    platform.setTextColor(15);
    platform.locateCursor(1, 1);
    platform.printText(std::string(1, digit));
    return platform.frame().snapshot();
}

// With `top` at 0 the upper wall is empty, since row 0 does not count towards it.
bool isWallPixel(int level, int x, int y) {
    const WallSpan span = levelRow(level)[static_cast<std::size_t>(segmentOfColumn(x))];
    return (y >= 1 && y <= span.top) || y >= span.bottom;
}

}  // namespace racer::testing
