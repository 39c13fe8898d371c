#pragma once

#include "platform/PlatformCore.h"
#include "platform/RunControl.h"

namespace racer {

// The platform of the desktop program. The window thread reads frame() for display, pushes into
// keys() and raises requests on the RunControl; the game thread calls the Platform operations.
class DesktopPlatform final : public PlatformCore {
public:
    DesktopPlatform(GameClock clock, RunControl& control) : PlatformCore(clock), control_(&control) {}

    void enterFullScreen() override;
    std::string pollKey() override;
    void waitSeconds(double seconds) override;

    [[nodiscard]] RunControl& control() { return *control_; }

private:
    RunControl* control_;
};

}  // namespace racer
