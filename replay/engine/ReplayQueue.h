#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "replay/engine/ReplaySource.h"
#include "replay/format/ReplayFormat.h"

namespace racer {

// What a replay has read of its file and not yet used: the inputs and checkpoints ahead of the
// run, read as the run reaches them, so that a replay keeps only a little of a file however
// long it is. The reading stops at a fault (error()) or where the file ends.
class ReplayQueue final : public ReplaySource {
  public:
    // The next bytes of the file; empty at its end.
    using ReadMore = std::function<std::string_view()>;
    // The most inputs or checkpoints read ahead of a run: no more than a pass holds.
    static constexpr std::size_t kMostAhead = static_cast<std::size_t>(kMostInputsInAPass);

    // A file read as the run goes: the header and the start line at once.
    explicit ReplayQueue(ReadMore read);

    [[nodiscard]] std::uint32_t startTimeOfDayMs() const override { return startTimeOfDayMs_; }
    [[nodiscard]] int version() const override { return version_; }
    const ReplayInput* nextInput() override;
    void popInput() override;
    // Passes before the last one dropped are gone.
    std::optional<ReplayCheckpoint> checkpoint(std::uint64_t pass) override;
    [[nodiscard]] std::uint8_t digest(const ReplayCheckpoint& checkpoint,
                                      std::size_t phase) const override;
    void dropCheckpointsBefore(std::uint64_t pass) override;
    // Reads on to `line` (within the bound on what is read ahead) to tell.
    bool keyBefore(int line) override;

    // Known once the file is read to its end.
    [[nodiscard]] bool ended() const { return ended_; }
    [[nodiscard]] const std::optional<std::uint64_t>& totalCalls() const override {
        return totalCalls_;
    }
    [[nodiscard]] const std::optional<std::uint64_t>& finalDigest() const override {
        return finalDigest_;
    }
    [[nodiscard]] int lastLine() const override { return lastLine_; }
    [[nodiscard]] const std::optional<ReplayFileError>& error() const override { return error_; }

  private:
    // Reads the next piece of the file; false at its end or a fault.
    bool readMore();
    void take(Replay& read);

    std::unique_ptr<ReplayReader> reader_;
    ReadMore read_;
    std::uint32_t startTimeOfDayMs_ = 0;
    int version_ = kReplayVersion;
    std::deque<ReplayInput> inputs_;
    std::deque<ReplayCheckpoint> checkpoints_;
    std::deque<std::uint8_t> digests_;
    // The firstDigest of digests_'s first.
    std::size_t digestBase_ = 0;
    bool ended_ = false;
    std::optional<std::uint64_t> totalCalls_;
    std::optional<std::uint64_t> finalDigest_;
    int lastLine_ = 0;
    std::optional<ReplayFileError> error_;
};

}  // namespace racer
