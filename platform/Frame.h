#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace racer {

inline constexpr int kFrameWidth = 320;
inline constexpr int kFrameHeight = 200;
inline constexpr std::size_t kFramePixels = std::size_t{kFrameWidth} * kFrameHeight;

// A copy of the frame: palette indices, row by row from the top-left pixel.
using FramePixels = std::array<std::uint8_t, kFramePixels>;

// The 320x200 frame of palette indices. One thread draws into it (the game); any other thread
// may take a snapshot at any moment without a data race and without making the drawer wait.
// The pixels are held in 64-bit atomic words written with relaxed stores, so drawing costs the
// same as into plain memory; a snapshot may show a pass partly drawn, never a torn byte.
class Frame {
public:
    Frame();

    // Every pixel becomes `index`.
    void fill(std::uint8_t index);
    // Pixels outside the frame are ignored. Drawing thread only.
    void setPixel(int x, int y, std::uint8_t index);
    // 0 outside the frame.
    [[nodiscard]] std::uint8_t pixel(int x, int y) const;

    // Safe from any thread while the drawing thread draws.
    void snapshot(FramePixels& out) const;
    [[nodiscard]] FramePixels snapshot() const;

private:
    static constexpr std::size_t kWords = kFramePixels / 8;
    std::array<std::atomic<std::uint64_t>, kWords> words_;
};

}  // namespace racer
