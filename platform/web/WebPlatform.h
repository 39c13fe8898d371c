#pragma once

#include "platform/shared/ThreadedPlatform.h"
#include "platform/web/PollSignal.h"

namespace racer {

// The platform of the game in a page. A yield does not give up the processor in a page's
// worker, so the polls rest now and then in a real wait that a key ends at once; and a stop
// parks the game thread until the page asks for a new run (see PollSignal).
class WebPlatform final : public ThreadedPlatform {
  public:
    // Every key, resume and stop rings `signal`, which ends a rest at once.
    WebPlatform(GameClock clock, RunControl& control, PollSignal& signal)
        : ThreadedPlatform(clock, control), signal_(&signal) {
        control.setGameWaker(signal);
    }

    // The pace of the desktop's polls: each gives up the processor, so that 20000 idle polls
    // take about 25 ms there. A page's poll costs a fraction of that, so polls are paced to the
    // same rate: the game thread rests whenever its polls run ahead of the pace, until the time
    // catches up or a key comes. The idle count of polls then takes as long as on the desktop,
    // which keeps the rival's pace, and the page keeps most of the machine while the race idles.
    static constexpr double kPollsPerMs = 800;
    // Rests are at least this long, so that the thread is not woken thousands of times a second.
    static constexpr double kShortestRestMs = 2.0;
    // A gap this long between two looks at the time means the game was held or kept busy: the
    // pace starts afresh rather than making up for it in a burst.
    static constexpr double kLongestGapMs = 50.0;

  protected:
    void giveUpProcessor() override;
    // The page's build catches no exceptions, so a stopped game thread cannot unwind: it is
    // parked until the page asks for a new run, and then ends.
    [[noreturn]] void endGameThread() override;

  private:
    // Reading the time costs more than a poll, so it is read every this many polls.
    static constexpr unsigned kPollsPerClockRead = 32;

    PollSignal* signal_;
    unsigned pollsSinceClockRead_ = 0;
    double paceStart_ = 0;
    double lastLook_ = 0;
    double pacedPolls_ = 0;
};

}  // namespace racer
