#pragma once

#include "platform/PlatformCore.h"
#include "platform/RunControl.h"

namespace racer {

// The platform of the desktop program. The game thread calls the Platform operations; the
// window thread shows shownFrame(), pushes into keys() and raises requests on the RunControl.
// The game's frame goes out to the window whenever the game polls the keyboard or waits after
// drawing, which is after every pass, every selection page and every countdown digit.
class DesktopPlatform final : public PlatformCore {
  public:
    DesktopPlatform(GameClock clock, RunControl& control)
        : PlatformCore(clock), control_(&control) {}

    void enterFullScreen() override;
    std::string pollKey() override;
    void waitSeconds(double seconds) override;

    [[nodiscard]] RunControl& control() { return *control_; }

    // Window thread: the newest frame the game has finished; valid until the next call.
    [[nodiscard]] const FramePixels& shownFrame() { return shown_.latest(); }

  private:
    void publishFrame();

    RunControl* control_;
    FrameExchange shown_;
};

}  // namespace racer
