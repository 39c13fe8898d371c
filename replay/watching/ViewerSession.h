#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/shared/ThreadedPlatform.h"
#include "platform/shared/ViewerRequests.h"
#include "replay/engine/ReplayEngine.h"
#include "replay/format/ReplayFormat.h"
#include "replay/watching/ReplayTimeline.h"
#include "replay/watching/ReplayViewer.h"
#include "replay/watching/ThreadedStage.h"

namespace racer {

// Where a watched replay stands, as a window's title or a page's bar shows it.
struct ViewerStatus {
    std::uint64_t ms = 0;       // recorded time reached
    std::uint64_t totalMs = 0;  // how long the replay lasts
    std::uint64_t pass = 0;     // passes shown whole
    std::uint64_t passes = 0;   // passes in the replay
    ReplaySpeed speed;
    bool paused = false;
    // On its way to a far seek's place, which the replay reaches in steps: the recorded time it
    // lands on, and how much of the way it has gone; the time and pass above stay where it set
    // out from until it lands.
    bool seeking = false;
    std::uint64_t seekMs = 0;
    int seekPercent = 0;
    bool ended = false;
    // Once ended: whether the run matched its recording to the end, and the line that says how
    // it ended ("NAME: verified 221 passes and 35 keys", or where it departs).
    bool matched = false;
    bool allChecked = false;
    std::string endLine;

    friend bool operator==(const ViewerStatus&, const ViewerStatus&) = default;
};

// The status in a few words: "1:15 / 10:00, pass 812 of 32846, 2x, paused"; on the way to a far
// seek, "seeking to 9:40 ... 35 %"; at the end, the line that says how it ended.
[[nodiscard]] std::string viewerStatusText(const ViewerStatus& status);

struct ViewerOptions {
    ReplaySpeed speed;
    // Where the replay begins: the last pass boundary at or before it.
    std::uint64_t startMs = 0;
    // Whether a second viewer runs the replay to its end headless on a thread of its own as the
    // replay starts, keeping the boundaries that make every seek short.
    bool lookAhead = true;
};

// A replay watched in a window or a page: the loop on the game's thread that plays it pass by
// pass at the chosen pace, takes the viewer's requests between passes (and at once while paused
// or ended), and tells where it stands and how it ended.
class ViewerSession {
  public:
    using StatusReport = std::function<void(const ViewerStatus&)>;
    using EndReport = std::function<void(const ReplayOutcome& outcome, const std::string& line)>;

    // `platform` must outlive the session. `onStatus` is told on the game thread when the
    // status changes (the time and pass at most a few times a second); `onEnd` the first time
    // the replay reaches its end.
    ViewerSession(std::shared_ptr<const PackedReplay> replay, std::string name,
                  ThreadedPlatform& platform, ViewerOptions options, StatusReport onStatus,
                  EndReport onEnd);
    ViewerSession(const ViewerSession&) = delete;
    ViewerSession& operator=(const ViewerSession&) = delete;
    ~ViewerSession();

    // Any thread: where the viewer's keys and bar send their requests.
    [[nodiscard]] ViewerRequests& requests() { return requests_; }

    // The game thread: plays the replay until a stop ends the thread, as the backend ends it.
    [[noreturn]] void run();

  private:
    void takeLookAhead();
    void report(bool now);
    // Takes the requests that wait: a change of speed at once, the seeks and steps into the one
    // place they lead to together. Whether there were any.
    bool takeRequests();
    // Goes on towards the seek's place for a moment; true once it has landed there.
    bool seekOn();

    std::string name_;
    ThreadedPlatform* platform_;
    ViewerOptions options_;
    StatusReport onStatus_;
    EndReport onEnd_;
    ViewerRequests requests_;
    ThreadedStage stage_;
    ReplayViewer viewer_;
    bool endTold_ = false;
    // The end's frame and status have been shown since the replay last stood anywhere else.
    bool endShown_ = false;
    // A seek on its way, and the boundary and time it set out from.
    std::optional<std::uint64_t> seekTarget_;
    std::uint64_t seekFrom_ = 0;
    std::uint64_t seekFromMs_ = 0;
    // The seek of --start: the display goes full screen where it lands.
    bool fullScreenOnLanding_ = false;
    ViewerStatus reported_;
    std::uint64_t reportedAtMs_ = 0;

    HeadlessStage lookAheadStage_;
    std::optional<ReplayViewer> lookAhead_;
    std::atomic<bool> lookAheadDone_{false};
    std::atomic<bool> lookAheadCancel_{false};
    std::thread lookAheadThread_;
};

}  // namespace racer
