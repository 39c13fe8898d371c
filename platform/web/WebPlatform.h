#pragma once

#include "platform/shared/ThreadedPlatform.h"
#include "platform/web/PollSignal.h"

namespace racer {

// The platform of the game in a page. A yield does not give up the processor in a page's
// worker, so a run of polls rests now and then in a real wait that a key ends at once; and a
// stop parks the game thread for good, since a page cannot end a thread that never returns.
class WebPlatform final : public ThreadedPlatform {
  public:
    // Every key, resume and stop rings `signal`, which ends a rest at once.
    WebPlatform(GameClock clock, RunControl& control, PollSignal& signal)
        : ThreadedPlatform(clock, control), signal_(&signal) {
        control.setGameWaker(signal);
    }

    // Polls run freely for this long, then rest for kRestMs unless a key comes first: the page
    // keeps most of the machine while the race idles, and 20000 idle polls still take about as
    // long as on the desktop, which sets the rival's pace.
    static constexpr double kBurstMs = 1.0;
    static constexpr double kRestMs = 4.0;

  protected:
    void giveUpProcessor() override;

  private:
    // Reading the clock costs more than a poll, so it is read every this many polls.
    static constexpr unsigned kPollsPerClockRead = 32;

    PollSignal* signal_;
    unsigned pollsSinceClockRead_ = 0;
    double burstStart_ = 0;
};

}  // namespace racer
