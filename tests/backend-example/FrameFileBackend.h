#pragma once

#include <cstdint>
#include <ostream>

#include "platform/headless/ScriptedPlatform.h"
#include "replay/engine/ReplayEngine.h"
#include "replay/engine/ReplaySource.h"
#include "replay/format/ReplayFormat.h"

namespace racer::example {

// A backend of its own, frame-exact: it plays a recorded run headless and writes every frame the
// game shows to a stream, 64000 palette indices each, row by row. Frames are taken where a
// window would show one, at each poll and each paced wait, and only when something was drawn
// since, and once more at the end. It follows the README's recipe for a frame-exact backend: a
// replay stage on the headless platform, played by the replay engine, and nothing else.
class FrameFileStage final : public ReplayStage {
  public:
    explicit FrameFileStage(std::ostream& out) : out_(&out) {}

    PlatformCore& platform() override { return platform_; }
    void poll() override { writeFrame(); }
    void paceTo(std::uint64_t /*recordedMs*/) override { writeFrame(); }
    // The frame, if something was drawn since the last one written.
    void writeFrame();

    [[nodiscard]] std::uint64_t framesWritten() const { return frames_; }

  private:
    ScriptedPlatform platform_;
    std::ostream* out_;
    std::uint64_t frames_ = 0;
};

struct FrameFileRun {
    ReplayOutcome outcome;
    std::uint64_t frames = 0;
};

// Plays `replay` on a FrameFileStage into `out`; the engine checks every phase against the
// replay's checkpoints as it goes.
FrameFileRun writeReplayFrames(const Replay& replay, std::ostream& out);

}  // namespace racer::example
