#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "replay/format/PackedReplay.h"

namespace racer {

// A viewer's speed: from 1/4x to 16x by doubling, then as fast as it can.
class ReplaySpeed {
  public:
    // 1x.
    ReplaySpeed() = default;
    static ReplaySpeed unlimited() { return ReplaySpeed(kUnlimitedStep); }

    // One step up or down the ladder; the ends stay where they are.
    [[nodiscard]] ReplaySpeed faster() const;
    [[nodiscard]] ReplaySpeed slower() const;
    [[nodiscard]] bool isUnlimited() const { return step_ == kUnlimitedStep; }
    // Recorded milliseconds per real millisecond; 0 when unlimited (nothing paces).
    [[nodiscard]] double factor() const;
    // As a title or a bar shows it: "1/4x", "1x", "16x", "max".
    [[nodiscard]] std::string text() const;

    bool operator==(const ReplaySpeed&) const = default;

  private:
    // Steps: -2 is 1/4x, 0 is 1x, 4 is 16x, 5 is as fast as it can.
    static constexpr int kSlowestStep = -2;
    static constexpr int kFastestStep = 4;
    static constexpr int kUnlimitedStep = 5;
    explicit ReplaySpeed(int step) : step_(step) {}
    int step_ = 0;

    friend std::variant<ReplaySpeed, std::string> parseReplaySpeed(std::string_view text);
};

// A speed as an option gives it: "1/4", "0.25", "1/2", "0.5", "1", "2", "4", "8", "16" (each
// with or without a trailing "x"), or "max"; anything else is refused with the reason.
[[nodiscard]] std::variant<ReplaySpeed, std::string> parseReplaySpeed(std::string_view text);

// A time in a replay as an option gives it: whole seconds ("75") or minutes and two-digit
// seconds ("1:15"); the milliseconds since the replay's start, or why the text is no time.
[[nodiscard]] std::variant<std::uint64_t, std::string> parseReplayTime(std::string_view text);

// A time as a title shows it: "1:15", "12:03".
[[nodiscard]] std::string replayTimeText(std::uint64_t ms);

// Where each pass of a replay ends, in recorded time, read from the file alone: a pass's
// checkpoint comes after every input of the pass and before every input of the next, so its end
// is at the time of the last input before its checkpoint. Pass boundary 0 is the start of the
// run (time 0); boundary P, for P of 1 and more, is the end of pass P - 1, where pass P's
// redraw begins.
class ReplayTimeline {
  public:
    explicit ReplayTimeline(const PackedReplay& replay);

    // The boundaries: the start and one after each pass that has a checkpoint.
    [[nodiscard]] std::uint64_t boundaries() const { return boundaryMs_.size(); }
    [[nodiscard]] std::uint64_t boundaryMs(std::uint64_t boundary) const;
    // The last boundary at or before `ms` (0 before the first pass ends).
    [[nodiscard]] std::uint64_t boundaryAt(std::uint64_t ms) const;
    // The recorded time of the run's last input: how long the replay lasts.
    [[nodiscard]] std::uint64_t totalMs() const { return totalMs_; }

  private:
    std::vector<std::uint64_t> boundaryMs_;
    std::uint64_t totalMs_ = 0;
};

// The pace of a replay in a window: when a recorded moment is due on the real clock, at a speed.
// A change of speed, a seek or a resume anchors the pace anew where the replay stands, so that
// the replay goes on from there without a jump or a rush to catch up.
class ReplayPace {
  public:
    // From now on recorded `recordedMs` stands at real `nowMs`.
    void anchor(std::uint64_t nowMs, std::uint64_t recordedMs);
    // A new speed from `nowMs`, where the replay stands at `recordedMs`.
    void setSpeed(ReplaySpeed speed, std::uint64_t nowMs, std::uint64_t recordedMs);
    [[nodiscard]] ReplaySpeed speed() const { return speed_; }
    // The real time at which `recordedMs` is due; at once (the anchor's time or earlier) when
    // unlimited.
    [[nodiscard]] std::uint64_t dueMs(std::uint64_t recordedMs) const;

  private:
    ReplaySpeed speed_;
    std::uint64_t anchorNowMs_ = 0;
    std::uint64_t anchorRecordedMs_ = 0;
};

}  // namespace racer
