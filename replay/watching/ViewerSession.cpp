#include "replay/watching/ViewerSession.h"

#include <chrono>
#include <utility>

namespace racer {

namespace {

// How often the time and pass are told while a replay plays: enough for a clock that counts
// seconds, few enough for a window's title.
constexpr std::uint64_t kReportEveryMs = 100;
// How often an ended replay looks for news besides the requests, which wake it at once.
constexpr std::chrono::milliseconds kEndedLook{100};

}  // namespace

std::string viewerStatusText(const ViewerStatus& status) {
    if (status.ended) {
        return status.endLine;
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

ViewerSession::ViewerSession(std::shared_ptr<const Replay> replay, std::string name,
                             ThreadedPlatform& platform, ViewerOptions options,
                             StatusReport onStatus, EndReport onEnd)
    : name_(std::move(name)),
      platform_(&platform),
      options_(options),
      onStatus_(std::move(onStatus)),
      onEnd_(std::move(onEnd)),
      stage_(platform, &requests_),
      viewer_(replay, stage_) {
    // A pause mostly falls within a pass, where the stage holds the replay.
    stage_.onHoldChange([this] { report(true); });
    if (options_.lookAhead) {
        // The same replay, shared: the file is held once.
        lookAhead_.emplace(std::move(replay), lookAheadStage_);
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
    status.ended = viewer_.ended();
    if (status.ended) {
        const ReplayOutcome& outcome = viewer_.outcome();
        status.matched = outcome.matched();
        status.allChecked = outcome.allChecked();
        status.endLine = name_ + ": " + describe(outcome);
    }
    const std::uint64_t nowMs = stage_.nowMs();
    // Time and pass alone change with every pass: those are told now and then.
    ViewerStatus kindOnly = status;
    kindOnly.ms = reported_.ms;
    kindOnly.pass = reported_.pass;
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

void ViewerSession::run() {
    RunControl& control = platform_->control();
    if (options_.startMs > 0) {
        viewer_.seekToMs(options_.startMs);
        // The start-up ran headless in the seek: the display goes full screen as in a replay
        // from the start.
        if (viewer_.boundary() > 0) {
            platform_->enterFullScreen();
        }
    }
    stage_.pace().setSpeed(options_.speed, stage_.nowMs(), viewer_.timeMs());
    stage_.show();
    report(true);
    bool wasHeld = false;
    for (;;) {
        takeLookAhead();
        bool acted = false;
        while (const auto asked = requests_.take()) {
            viewer_.apply(*asked, stage_.pace(), stage_.nowMs());
            acted = true;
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
