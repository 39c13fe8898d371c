#include "replay/watching/ViewerSession.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace racer {

namespace {

// How often the time and pass are told while a replay plays: enough for a clock that counts
// seconds, few enough for a window's title.
constexpr std::uint64_t kReportEveryMs = 100;
// How often an ended replay looks for news besides the requests, which wake it at once.
constexpr std::chrono::milliseconds kEndedLook{100};
// The phases a seek runs before it looks for requests and tells how far it has gone: a few
// milliseconds of headless replay.
constexpr std::uint64_t kSeekPhases = 256;

}  // namespace

std::string viewerStatusText(const ViewerStatus& status) {
    if (status.ended) {
        return status.endLine;
    }
    if (status.seeking) {
        return "seeking to " + replayTimeText(status.seekMs) + " ... " +
               std::to_string(status.seekPercent) + " %";
    }
    std::string text = replayTimeText(status.ms);
    text += " / ";
    text += replayTimeText(status.totalMs);
    text += ", pass ";
    text += std::to_string(status.pass);
    text += " of ";
    text += std::to_string(status.passes);
    text += ", ";
    text += status.speed.text();
    if (status.paused) {
        text += ", paused";
    }
    return text;
}

ViewerSession::ViewerSession(std::shared_ptr<const PackedReplay> replay, std::string name,
                             ThreadedPlatform& platform, ViewerOptions options,
                             StatusReport onStatus, EndReport onEnd)
    : name_(std::move(name)),
      platform_(&platform),
      options_(options),
      onStatus_(std::move(onStatus)),
      onEnd_(std::move(onEnd)),
      stage_(platform, &requests_),
      viewer_(std::move(replay), stage_) {
    // A pause mostly falls within a pass, where the stage holds the replay.
    stage_.onHoldChange([this] { report(true); });
    if (options_.lookAhead) {
        // The same replay and timeline, shared: the file is held once.
        lookAhead_.emplace(viewer_, lookAheadStage_);
        lookAheadThread_ = std::thread([this] {
            while (!lookAheadCancel_.load(std::memory_order_relaxed) && !lookAhead_->ended()) {
                lookAhead_->playPass(ReplayViewer::Drive::Headless);
            }
            lookAheadDone_.store(true, std::memory_order_release);
        });
    }
}

ViewerSession::~ViewerSession() {
    lookAheadCancel_.store(true, std::memory_order_relaxed);
    if (lookAheadThread_.joinable()) {
        lookAheadThread_.join();
    }
}

void ViewerSession::takeLookAhead() {
    if (lookAhead_ && lookAheadDone_.load(std::memory_order_acquire)) {
        lookAheadThread_.join();
        viewer_.takeKept(std::move(*lookAhead_));
        lookAhead_.reset();
    }
}

void ViewerSession::report(bool now) {
    ViewerStatus status;
    status.ms = viewer_.timeMs();
    status.totalMs = viewer_.timeline().totalMs();
    status.pass = viewer_.boundary();
    status.passes = viewer_.timeline().boundaries() - 1;
    status.speed = stage_.pace().speed();
    status.paused = platform_->control().paused();
    if (seekTarget_) {
        const ReplayTimeline& timeline = viewer_.timeline();
        const std::uint64_t last = timeline.boundaries() - 1;
        const std::uint64_t target = std::min(*seekTarget_, last);
        status.seeking = true;
        status.seekMs = *seekTarget_ > last ? timeline.totalMs() : timeline.boundaryMs(target);
        const std::uint64_t gone =
            viewer_.boundary() > seekFrom_ ? viewer_.boundary() - seekFrom_ : 0;
        const std::uint64_t way = target > seekFrom_ ? target - seekFrom_ : 0;
        status.seekPercent =
            way == 0 ? 0 : static_cast<int>(std::min<std::uint64_t>(99, gone * 100 / way));
        // Where it set out from stands until it lands: the bar does not wander meanwhile.
        status.ms = seekFromMs_;
        status.pass = seekFrom_;
    }
    status.ended = viewer_.ended();
    if (status.ended) {
        const ReplayOutcome& outcome = viewer_.outcome();
        status.matched = outcome.matched();
        status.allChecked = outcome.allChecked();
        status.endLine = name_ + ": " + describe(outcome);
    }
    const std::uint64_t nowMs = stage_.nowMs();
    // Time, pass and a seek's way change with every pass: those are told now and then.
    ViewerStatus kindOnly = status;
    kindOnly.ms = reported_.ms;
    kindOnly.pass = reported_.pass;
    kindOnly.seekPercent = reported_.seekPercent;
    if (status == reported_ ||
        (!now && kindOnly == reported_ && nowMs - reportedAtMs_ < kReportEveryMs)) {
        return;
    }
    reported_ = status;
    reportedAtMs_ = nowMs;
    if (onStatus_) {
        onStatus_(status);
    }
}

bool ViewerSession::takeRequests() {
    bool any = false;
    while (const auto asked = requests_.take()) {
        any = true;
        if (const auto target = viewer_.targetOf(*asked, seekTarget_)) {
            if (!seekTarget_) {
                // Where the player last saw it: a pass hurried to its end for the request was
                // never told.
                seekFrom_ = reported_.pass;
                seekFromMs_ = reported_.ms;
            }
            seekTarget_ = *target;
        } else {
            viewer_.apply(*asked, stage_.pace(), stage_.nowMs());
        }
    }
    return any;
}

bool ViewerSession::seekOn() {
    if (!viewer_.seekToward(*seekTarget_, kSeekPhases)) {
        return false;
    }
    seekTarget_.reset();
    if (fullScreenOnLanding_ && viewer_.boundary() > 0) {
        platform_->enterFullScreen();
    }
    fullScreenOnLanding_ = false;
    stage_.pace().anchor(stage_.nowMs(), viewer_.timeMs());
    stage_.show();
    report(true);
    return true;
}

void ViewerSession::run() {
    RunControl& control = platform_->control();
    if (options_.startMs > 0) {
        // A seek like any other, told on its way; the start-up runs headless in it, so the
        // display goes full screen where it lands, as in a replay from the start.
        seekTarget_ = viewer_.timeline().boundaryAt(options_.startMs);
        fullScreenOnLanding_ = true;
    }
    stage_.pace().setSpeed(options_.speed, stage_.nowMs(), viewer_.timeMs());
    stage_.show();
    report(true);
    bool wasHeld = false;
    for (;;) {
        takeLookAhead();
        const bool acted = takeRequests();
        if (seekTarget_ && !seekOn()) {
            // Still on its way: the window stays responsive, and the way is told.
            report(false);
            if (control.stopPending()) {
                static_cast<void>(platform_->pollKey());
            }
            continue;
        }
        if (acted) {
            stage_.show();
            report(true);
        }
        if (control.stopPending()) {
            // The backend's poll ends the game thread as the backend does.
            static_cast<void>(platform_->pollKey());
        }
        if (viewer_.ended()) {
            // Every end is shown, also one reached again after a seek back (faster than the
            // recorded pace the last frame would otherwise not be); the first is told.
            if (!endShown_) {
                endShown_ = true;
                stage_.show();
                report(true);
            }
            if (!endTold_) {
                endTold_ = true;
                if (onEnd_) {
                    onEnd_(viewer_.outcome(), reported_.endLine);
                }
            }
            report(false);
            control.waitForNews(requests_.pendingFlag(), kEndedLook);
            continue;
        }
        endShown_ = false;
        if (control.held()) {
            stage_.show();
            report(true);
            control.holdWhileHeldUnless(requests_.pendingFlag());
            wasHeld = true;
            continue;
        }
        if (wasHeld) {
            stage_.pace().anchor(stage_.nowMs(), viewer_.timeMs());
            wasHeld = false;
            report(true);
        }
        viewer_.playPass(ReplayViewer::Drive::Paced);
        // An end is told where it is shown, at the top of the loop; a pass that a waiting request
        // hurried to its end is no place the player asked for: where the request lands is told.
        if (!viewer_.ended() && !requests_.pending()) {
            report(false);
        }
    }
}

}  // namespace racer
