#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "replay/format/ReplayFormat.h"

namespace racer {

// A replay read whole and held for watching, in less memory than its file takes: each input is a
// kind byte and the differences of its call, time and line from the input before (a few bytes,
// where a ReplayInput takes 32), with the absolute values kept every kInputsPerPlace inputs so
// that any input is found by decoding at most that many; each checkpoint is where its digests
// begin and its line. A file of a real run is held in about two thirds of its size.
class PackedReplay {
  public:
    // The inputs between two kept places.
    static constexpr std::size_t kInputsPerPlace = 64;

    // Where the reading stands among the inputs: the next input's index and bytes, and the call,
    // time and line of the one before it.
    struct Place {
        std::size_t index = 0;
        std::size_t offset = 0;
        std::uint64_t call = 0;
        std::uint64_t ms = 0;
        int line = 0;
    };

    PackedReplay() = default;
    // A replay parsed whole (the file's text, or one a test makes).
    explicit PackedReplay(const Replay& replay);

    // Adds what a reader read next (ReplayReader::takeRead, or its finish): the inputs, the
    // checkpoints and their digests; the header, the totals and the last line come from the
    // last piece.
    void append(const Replay& piece);
    // Gives back what growing left over, once the whole file is read.
    void shrink();

    [[nodiscard]] int version() const { return version_; }
    [[nodiscard]] std::uint32_t startTimeOfDayMs() const { return startTimeOfDayMs_; }
    [[nodiscard]] const std::optional<std::uint64_t>& totalCalls() const { return totalCalls_; }
    [[nodiscard]] const std::optional<std::uint64_t>& finalDigest() const { return finalDigest_; }
    [[nodiscard]] int lastLine() const { return lastLine_; }

    [[nodiscard]] std::size_t inputs() const { return inputCount_; }
    // The place before input `index` (at most inputs()).
    [[nodiscard]] Place placeOf(std::size_t index) const;
    // The input at `place`, which moves past it; nothing at the end.
    [[nodiscard]] std::optional<ReplayInput> next(Place& place) const;

    [[nodiscard]] std::size_t checkpoints() const { return checkpointLines_.size(); }
    // The checkpoint of `pass`, or nothing past the last.
    [[nodiscard]] std::optional<ReplayCheckpoint> checkpoint(std::uint64_t pass) const;
    [[nodiscard]] std::uint8_t digest(std::size_t index) const { return digests_[index]; }

    // The memory held.
    [[nodiscard]] std::size_t bytes() const;

  private:
    void appendInput(const ReplayInput& input);

    int version_ = kReplayVersion;
    std::uint32_t startTimeOfDayMs_ = 0;
    std::optional<std::uint64_t> totalCalls_;
    std::optional<std::uint64_t> finalDigest_;
    int lastLine_ = 0;

    std::vector<std::uint8_t> inputBytes_;
    std::vector<Place> places_;  // before inputs 0, kInputsPerPlace, 2 * kInputsPerPlace, ...
    Place end_;                  // after the last input
    std::size_t inputCount_ = 0;

    // Checkpoint P's digests begin at checkpointDigests_[P] and end where P + 1's begin.
    std::vector<std::uint32_t> checkpointDigests_;
    std::vector<int> checkpointLines_;
    std::vector<std::uint8_t> digests_;
    // The digests of the pieces appended before, which a piece's firstDigest counts.
    std::size_t digestsBefore_ = 0;
};

// Reads a replay as its bytes come, as a ReplayReader does, packing each piece as soon as it is
// read, so that the file is held neither as text nor as a whole list of lines.
class ReplayPacker {
  public:
    // The first fault, as soon as it is known.
    [[nodiscard]] std::optional<ReplayFileError> feed(std::string_view bytes);
    [[nodiscard]] std::variant<PackedReplay, ReplayFileError> finish();

  private:
    ReplayReader reader_;
    PackedReplay packed_;
    Replay piece_;
};

// Reads a whole file's text with a ReplayPacker.
[[nodiscard]] std::variant<PackedReplay, ReplayFileError> packReplay(std::string_view text);

}  // namespace racer
