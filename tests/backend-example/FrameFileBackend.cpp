/*
 * Steps a replay through the engine phase by phase until it ends, while the stage's poll and
 * pacing callbacks append each changed frame to the caller's stream.
 */
#include "tests/backend-example/FrameFileBackend.h"

#include <memory>

namespace racer::example {

void FrameFileStage::writeFrame() {
    if (platform_.screen().takeChanges()) {
        const FramePixels& pixels = platform_.frame().pixels();
        // The element count serves as the byte count because a pixel is one std::uint8_t; frames
        // follow each other with no header or separator.
        out_->write(reinterpret_cast<const char*>(pixels.data()),
                    static_cast<std::streamsize>(pixels.size()));
        ++frames_;
    }
}

FrameFileRun writeReplayFrames(const Replay& replay, std::ostream& out) {
    FrameFileStage stage(out);
    ReplayCursor file(std::make_shared<const PackedReplay>(replay));
    ReplayEngine engine(file, stage);
    while (!engine.ended()) {
        engine.runPhase(ReplayEngine::Drive::Paced);
    }
    // The last picture too: a window would go on showing it.
    stage.writeFrame();
    return {engine.outcome(), stage.framesWritten()};
}

}  // namespace racer::example
