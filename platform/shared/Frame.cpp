#include "platform/shared/Frame.h"

namespace racer {

void FrameExchange::publish(const FramePixels& pixels) {
    buffers_[back_] = pixels;
    // Release: the copy above is complete before the reader can swap this buffer in.
    back_ = middle_.exchange(back_ | kFresh, std::memory_order_acq_rel) & kIndex;
}

const FramePixels& FrameExchange::latest() {
    if ((middle_.load(std::memory_order_relaxed) & kFresh) != 0) {
        // Acquire: the writer's copy into that buffer is visible before we read it.
        front_ = middle_.exchange(front_, std::memory_order_acq_rel) & kIndex;
    }
    return buffers_[front_];
}

}  // namespace racer
