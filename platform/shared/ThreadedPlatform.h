#pragma once

#include <functional>
#include <string>
#include <utility>

#include "platform/shared/KeyQueue.h"
#include "platform/shared/PlatformCore.h"
#include "platform/shared/RunControl.h"
#include "platform/shared/ViewerRequests.h"
#include "platform/shared/WindowCaption.h"

namespace racer {

// What the thread that runs a window may touch, and nothing more: keys go into the queue through
// the shared key path (KeyRouter), requests go to the run control, and the newest finished frame
// comes from the frame exchange. The two threads wake each other through the run control: the
// game wakes a sleeping window for every new frame or request (WindowWaker), the key path and
// the run control wake a resting game for every key, resume and stop (GameWaker).
struct WindowLink {
    KeyQueue& keys;
    RunControl& control;
    FrameExchange& frames;
    // While a replay is watched: where the viewer's keys go (null while a game runs).
    ViewerRequests* viewer = nullptr;
    // A line for the window to show outside the picture, where it has a place for one.
    WindowCaption* caption = nullptr;
};

// The platform of a game that runs on a thread of its own beside a window thread. The game's
// frame goes out to the window whenever the game polls the keyboard or waits after drawing,
// which is after every pass, every selection page and every countdown digit. A stop requested
// of the run control ends the game thread at its next poll or wait (endGameThread). What differs
// between backends is how a poll gives up the processor, and how a stopped game thread ends.
class ThreadedPlatform : public PlatformCore {
  public:
    // Thrown out of the game when it is stopped: the function that runs the game on its thread
    // catches it, and the thread ends.
    struct Stopped {};

    ThreadedPlatform(GameClock clock, RunControl& control)
        : PlatformCore(clock), control_(&control) {}

    void enterFullScreen() override;
    std::string pollKey() override;
    void waitSeconds(double seconds) override;

    [[nodiscard]] RunControl& control() { return *control_; }
    [[nodiscard]] WindowLink windowLink() {
        return {keys(), *control_, shown_, viewer_, &caption_};
    }
    // Before the window starts: the run is a replay watched through these requests.
    void setViewerRequests(ViewerRequests* requests) { viewer_ = requests; }
    // Any thread: sets the window's line and wakes the window to show it.
    void setCaption(std::string text) {
        caption_.set(std::move(text));
        control_->wakeWindow();
    }

    // Hands the frame to the window if anything was drawn since the last time; every poll and
    // wait does it first. A replay's pace calls it before it holds the replay.
    void publishFrame();
    // How a poll holds the game thread while the game is held (paused, unseen), in place of a
    // plain hold: a watched replay tells that it stands still and wakes for the viewer's keys,
    // also when the pause comes just as it polls. Set on the game thread, or before it starts;
    // an empty function restores the plain hold.
    void setPollHold(std::function<void()> hold) { pollHold_ = std::move(hold); }

  protected:
    // Called before every poll. A thread yield on the desktop, where the scheduler runs other
    // threads at once; a backend whose yield does not give up the processor waits for real.
    virtual void giveUpProcessor();
    // Called on the game thread at the first poll or wait after a stop. Throws Stopped out of
    // the game; a backend whose game thread cannot unwind parks it for good instead.
    [[noreturn]] virtual void endGameThread();

  private:
    RunControl* control_;
    std::function<void()> pollHold_;
    FrameExchange shown_;
    ViewerRequests* viewer_ = nullptr;
    WindowCaption caption_;
};

}  // namespace racer
