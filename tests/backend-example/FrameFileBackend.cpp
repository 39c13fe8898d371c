/*
 * Plays a replay through the game loop and writes each changed picture to a stream. The loop does
 * not return by itself, so the replay's end leaves it as an exception carrying the outcome.
 */
#include "tests/backend-example/FrameFileBackend.h"

#include "game/GameLoop.h"
#include "game/core/GameState.h"

namespace racer::example {

void FrameFileStage::writeFrame() {
    if (platform_.screen().takeChanges()) {
        const FramePixels& pixels = platform_.frame().pixels();
        out_->write(reinterpret_cast<const char*>(pixels.data()),
                    static_cast<std::streamsize>(pixels.size()));
        ++frames_;
    }
}

// The last picture too: a window would go on showing it.
void FrameFileStage::end(const ReplayOutcome& outcome) {
    writeFrame();
    // end() must not return, so this unwinds runGame up to the handler in writeReplayFrames.
    throw Ended{outcome};
}

FrameFileRun writeReplayFrames(const Replay& replay, std::ostream& out) {
    // Declared outside the try block so that the handler can still read its frame count.
    FrameFileStage stage(out);
    ReplayPlayer player(replay, stage);
    GameState state;
    try {
        runGame(state, player, [&player](GamePhase ran, GamePhase next, const GameState& s) {
            player.afterPhase(ran, next, s);
        });
    } catch (const FrameFileStage::Ended& ended) {
        return {ended.outcome, stage.framesWritten()};
    }
}

}  // namespace racer::example
