#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/shared/Frame.h"

namespace racer {

// One entry of the VGA DAC: red, green and blue as 6-bit values 0..63.
struct Dac6 {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

// The standard VGA default 256-colour palette.
extern const std::array<Dac6, 256> kVgaPalette;

// A 6-bit DAC value as an 8-bit intensity: v*255/63 rounded to nearest.
constexpr std::uint8_t dacTo8Bit(std::uint8_t v) {
    return static_cast<std::uint8_t>((v * 255 + 31) / 63);
}

// The palette as 8-bit RGBA bytes (R, G, B, A=255 in memory order), ready for a texture upload.
using PaletteRgba = std::array<std::uint32_t, 256>;
PaletteRgba paletteRgba();

// A frame of palette indices as RGBA pixels, the form every backend shows: the desktop uploads
// it as a texture, the page puts it on its canvas.
class RgbaFrame {
  public:
    explicit RgbaFrame(const PaletteRgba& palette = paletteRgba())
        : palette_(palette), pixels_(kFramePixels) {}

    // The frame through the palette, row by row from the top-left pixel; valid until the next
    // call.
    const std::vector<std::uint32_t>& convert(const FramePixels& frame) {
        for (std::size_t i = 0; i < kFramePixels; ++i) {
            pixels_[i] = palette_[frame[i]];
        }
        return pixels_;
    }

  private:
    PaletteRgba palette_;
    std::vector<std::uint32_t> pixels_;
};

}  // namespace racer
