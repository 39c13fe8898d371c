#include "platform/shared/Frame.h"

namespace racer {

void FrameExchange::publish(const FramePixels& pixels) {
    buffers_[back_] = pixels;
    // At least release: the copy above is complete before the reader can swap this buffer in.
    // Sequentially consistent so that a reader that announces its sleep and then finds nothing
    // fresh is sure to be woken after this (the same instruction on x86).
    back_ = middle_.exchange(back_ | kFresh) & kIndex;
}

const FramePixels& FrameExchange::latest() {
    if ((middle_.load(std::memory_order_relaxed) & kFresh) != 0) {
        // Acquire: the writer's copy into that buffer is visible before we read it.
        front_ = middle_.exchange(front_, std::memory_order_acq_rel) & kIndex;
    }
    return buffers_[front_];
}

}  // namespace racer
