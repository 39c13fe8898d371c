#pragma once

#include <csignal>
#include <functional>

namespace racer {

// SIGINT (Ctrl+C in a terminal), SIGTERM (a shutdown) and SIGHUP (a closed terminal, a logout)
// end the program as closing the window does: a recording gets its closing line. Made before any
// other thread starts, so that every thread leaves these signals to the one that waits for them.
// A signal the program was started to ignore stays ignored.
class QuitSignals {
  public:
    QuitSignals();

    // Waits for one of the signals on a thread of its own; then runs `close` and ends the
    // process with the shell's code for that signal, 128 plus its number.
    void closeWith(std::function<void()> close);

  private:
    sigset_t set_;
};

}  // namespace racer
