#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "replay/format/PackedReplay.h"
#include "replay/format/ReplayFormat.h"

namespace racer {

// What a replay reads of its file: the inputs in the order the run meets them, and the
// checkpoints by pass. A stream (ReplayQueue) reads them as the run reaches them, so that its
// totals, its closing line and its faults are known only once it has read that far; a file read
// whole (ReplayCursor) knows everything at once. The engine asks both the same way, so that one
// set of rules decides either.
class ReplaySource {
  public:
    virtual ~ReplaySource() = default;

    [[nodiscard]] virtual std::uint32_t startTimeOfDayMs() const = 0;
    [[nodiscard]] virtual int version() const = 0;
    // The next input not yet used, or nothing when the file has no more.
    virtual const ReplayInput* nextInput() = 0;
    virtual void popInput() = 0;
    // The checkpoint of `pass`, or nothing when the file has none (or it was dropped).
    virtual std::optional<ReplayCheckpoint> checkpoint(std::uint64_t pass) = 0;
    [[nodiscard]] virtual std::uint8_t digest(const ReplayCheckpoint& checkpoint,
                                              std::size_t phase) const = 0;
    // The checkpoints of the passes before `pass` are needed no more.
    virtual void dropCheckpointsBefore(std::uint64_t pass) = 0;
    // Whether an input not yet used that comes before line `line` is a key (of a pass that
    // ends at its checkpoint on that line, or at the file's end).
    virtual bool keyBefore(int line) = 0;
    // Whether a checkpoint of a pass after `pass` is in the file.
    bool anyCheckpointAfter(std::uint64_t pass) { return checkpoint(pass + 1).has_value(); }

    // From the closing line, once it is read; nothing in a file cut short.
    [[nodiscard]] virtual const std::optional<std::uint64_t>& totalCalls() const = 0;
    [[nodiscard]] virtual const std::optional<std::uint64_t>& finalDigest() const = 0;
    // The file's last complete line, known at its end; before, the last line read.
    [[nodiscard]] virtual int lastLine() const = 0;
    // A fault of the file, found as it was read.
    [[nodiscard]] virtual const std::optional<ReplayFileError>& error() const = 0;

  protected:
    ReplaySource() = default;
    ReplaySource(const ReplaySource&) = default;
    ReplaySource& operator=(const ReplaySource&) = default;
    ReplaySource(ReplaySource&&) = default;
    ReplaySource& operator=(ReplaySource&&) = default;
};

// A replay read whole, which a viewer moves through: set back to any count of inputs met, as a
// kept moment of the run needs. Shared, so that a viewer and its look-ahead hold the file once.
class ReplayCursor final : public ReplaySource {
  public:
    explicit ReplayCursor(std::shared_ptr<const PackedReplay> replay)
        : replay_(std::move(replay)), next_(replay_->next(place_)) {}

    // From here on the run meets the file's input `inputsMet` (counted from 0) next.
    void seek(std::uint64_t inputsMet) {
        place_ = replay_->placeOf(static_cast<std::size_t>(inputsMet));
        next_ = replay_->next(place_);
    }

    [[nodiscard]] std::uint32_t startTimeOfDayMs() const override {
        return replay_->startTimeOfDayMs();
    }
    [[nodiscard]] int version() const override { return replay_->version(); }
    const ReplayInput* nextInput() override { return next_ ? &*next_ : nullptr; }
    void popInput() override { next_ = replay_->next(place_); }
    std::optional<ReplayCheckpoint> checkpoint(std::uint64_t pass) override {
        return replay_->checkpoint(pass);
    }
    [[nodiscard]] std::uint8_t digest(const ReplayCheckpoint& checkpoint,
                                      std::size_t phase) const override {
        return replay_->digest(checkpoint.firstDigest + phase);
    }
    void dropCheckpointsBefore(std::uint64_t /*pass*/) override {}
    bool keyBefore(int line) override {
        PackedReplay::Place place = place_;
        for (std::optional<ReplayInput> input = next_; input && input->line < line;
             input = replay_->next(place)) {
            if (input->kind == InputKind::Key) {
                return true;
            }
        }
        return false;
    }
    [[nodiscard]] const std::optional<std::uint64_t>& totalCalls() const override {
        return replay_->totalCalls();
    }
    [[nodiscard]] const std::optional<std::uint64_t>& finalDigest() const override {
        return replay_->finalDigest();
    }
    [[nodiscard]] int lastLine() const override { return replay_->lastLine(); }
    [[nodiscard]] const std::optional<ReplayFileError>& error() const override { return noError_; }

  private:
    std::shared_ptr<const PackedReplay> replay_;
    // After the next input, which is decoded.
    PackedReplay::Place place_;
    std::optional<ReplayInput> next_;
    std::optional<ReplayFileError> noError_;
};

}  // namespace racer
