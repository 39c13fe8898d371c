#pragma once

#include <array>
#include <cstdint>

#include "platform/shared/DisplayMode.h"
#include "platform/shared/Frame.h"
#include "platform/shared/Palette.h"

namespace racer {

// Shows frames in the current OpenGL context: each frame of palette indices is converted on the
// CPU through the palette into RGBA, uploaded into one 320x200 texture and drawn as one quad
// into the picture viewport of the display mode; the rest of the window is black. Smoothed modes
// filter the texture linearly, the others take the nearest texel, so an integer scale shows
// every frame pixel as an exact block.
class Presenter {
  public:
    // Needs a current context with its entry points loaded.
    explicit Presenter(const std::array<std::uint32_t, 256>& paletteRgba);
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // Draws into the back buffer; the caller swaps.
    void draw(const FramePixels& frame, DisplayMode mode, int windowWidth, int windowHeight);

  private:
    RgbaFrame rgba_;
    unsigned int texture_ = 0;
};

}  // namespace racer
