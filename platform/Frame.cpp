/*
 * Packs palette indices eight to a 64-bit atomic word and turns coordinates into a word and a byte
 * shift. Drawing rewrites a whole word to change one pixel, while reads load a word and shift the
 * bytes out. Every access is relaxed, so nothing orders one word against another.
 */
#include "platform/Frame.h"

namespace racer {

namespace {

// Eight pixels share one word; pixel i of a word sits in byte i, counted from the low end.
constexpr std::uint64_t kByteMask = 0xFF;
constexpr std::uint64_t kEveryByte = 0x0101'0101'0101'0101;

// Must pass before pixelIndex: x = 320 on row 0 would otherwise land on the first pixel of row 1.
constexpr bool inFrame(int x, int y) {
    return x >= 0 && x < kFrameWidth && y >= 0 && y < kFrameHeight;
}

constexpr std::size_t pixelIndex(int x, int y) {
    return static_cast<std::size_t>(y) * kFrameWidth + static_cast<std::size_t>(x);
}

// Pixel (10, 1) has index 330: word 41, byte 2, so shift 16.
constexpr unsigned byteShift(std::size_t index) {
    return static_cast<unsigned>(index % 8) * 8;
}

}  // namespace

Frame::Frame() {
    fill(0);
}

void Frame::fill(std::uint8_t index) {
    // The product copies the index into all eight bytes without carries: 0x07 gives
    // 0x0707070707070707.
    const std::uint64_t word = kEveryByte * index;
    for (auto& w : words_) {
        w.store(word, std::memory_order_relaxed);
    }
}

void Frame::setPixel(int x, int y, std::uint8_t index) {
    if (!inFrame(x, y)) {
        return;
    }
    const std::size_t i = pixelIndex(x, y);
    const unsigned shift = byteShift(i);
    std::atomic<std::uint64_t>& word = words_[i / 8];
    // Only this thread writes, so a relaxed load-modify-store loses nothing and costs no lock.
    const std::uint64_t old = word.load(std::memory_order_relaxed);
    word.store((old & ~(kByteMask << shift)) | (std::uint64_t{index} << shift),
               std::memory_order_relaxed);
}

std::uint8_t Frame::pixel(int x, int y) const {
    if (!inFrame(x, y)) {
        return 0;
    }
    const std::size_t i = pixelIndex(x, y);
    const std::uint64_t word = words_[i / 8].load(std::memory_order_relaxed);
    return static_cast<std::uint8_t>((word >> byteShift(i)) & kByteMask);
}

void Frame::snapshot(FramePixels& out) const {
    for (std::size_t w = 0; w < kWords; ++w) {
        // One load per word, so its eight pixels belong to the same moment.
        const std::uint64_t word = words_[w].load(std::memory_order_relaxed);
        for (std::size_t b = 0; b < 8; ++b) {
            out[w * 8 + b] = static_cast<std::uint8_t>((word >> (b * 8)) & kByteMask);
        }
    }
}

FramePixels Frame::snapshot() const {
    FramePixels out{};
    snapshot(out);
    return out;
}

}  // namespace racer
