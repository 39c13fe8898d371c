#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/shared/Platform.h"

namespace racer {

inline constexpr std::size_t kFramePixels = std::size_t{kFrameWidth} * kFrameHeight;

// A copy of the frame: palette indices, row by row from the top-left pixel.
using FramePixels = std::array<std::uint8_t, kFramePixels>;

// The 320x200 frame of palette indices that the game draws into. It is plain memory owned by
// the drawing thread, so a pixel costs one byte store; other threads see the frame only through
// a FrameExchange.
class Frame {
  public:
    // Every pixel becomes `index`.
    void fill(std::uint8_t index) { pixels_.fill(index); }

    // Pixels outside the frame are ignored.
    void setPixel(int x, int y, std::uint8_t index) {
        if (inFrame(x, y)) {
            pixels_[offset(x, y)] = index;
        }
    }
    // Pixels y0..y1 of column x, or x0..x1 of row y, ends inclusive and in either order; the
    // parts outside the frame are ignored. The walls are columns, so these are the hot paths.
    void setColumn(int x, int y0, int y1, std::uint8_t index) {
        if (static_cast<unsigned>(x) >= unsigned{kFrameWidth}) {
            return;
        }
        const auto [top, bottom] = std::minmax(y0, y1);
        const int last = std::min(bottom, kFrameHeight - 1);
        for (int y = std::max(top, 0); y <= last; ++y) {
            pixels_[offset(x, y)] = index;
        }
    }
    void setRow(int y, int x0, int x1, std::uint8_t index) {
        if (static_cast<unsigned>(y) >= unsigned{kFrameHeight}) {
            return;
        }
        const auto [left, right] = std::minmax(x0, x1);
        const int last = std::min(right, kFrameWidth - 1);
        for (int x = std::max(left, 0); x <= last; ++x) {
            pixels_[offset(x, y)] = index;
        }
    }
    // 0 outside the frame.
    [[nodiscard]] std::uint8_t pixel(int x, int y) const {
        return inFrame(x, y) ? pixels_[offset(x, y)] : std::uint8_t{0};
    }

    [[nodiscard]] const FramePixels& pixels() const { return pixels_; }
    void snapshot(FramePixels& out) const { out = pixels_; }
    [[nodiscard]] FramePixels snapshot() const { return pixels_; }

  private:
    // One unsigned comparison per axis also rejects negative coordinates.
    static constexpr bool inFrame(int x, int y) {
        return static_cast<unsigned>(x) < unsigned{kFrameWidth} &&
               static_cast<unsigned>(y) < unsigned{kFrameHeight};
    }
    static constexpr std::size_t offset(int x, int y) {
        return static_cast<std::size_t>(y) * kFrameWidth + static_cast<std::size_t>(x);
    }

    FramePixels pixels_{};
};

// Hands finished frames from the drawing thread to one reading thread (the window) without a
// lock and without either side ever waiting for the other: three buffers, one owned by each
// side and one in the middle that the two swap atomically. The reader always gets the newest
// frame published so far; frames published in between are skipped. So the window never shows a
// pass half drawn (see docs/faithfulness.md).
class FrameExchange {
  public:
    // Drawing thread: copies `pixels` and makes them the newest frame.
    void publish(const FramePixels& pixels);
    // Reading thread: the newest frame published, or a black frame before the first. The
    // reference stays valid and unchanged until this thread calls latest() again.
    const FramePixels& latest();
    // Reading thread: a frame has been published that latest() has not returned yet.
    [[nodiscard]] bool fresh() const { return (middle_.load() & kFresh) != 0; }

  private:
    static constexpr unsigned kFresh =
        4;  // set on the middle index while the reader hasn't taken it
    static constexpr unsigned kIndex = 3;

    std::array<FramePixels, 3> buffers_{};
    unsigned back_ = 0;   // drawing thread's
    unsigned front_ = 1;  // reading thread's
    std::atomic<unsigned> middle_{2};
};

}  // namespace racer
