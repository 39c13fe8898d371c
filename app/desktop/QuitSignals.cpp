#include "app/desktop/QuitSignals.h"

#include <pthread.h>

#include <csignal>
#include <cstdlib>
#include <thread>
#include <utility>

namespace racer {

namespace {

// The signals that end the program now: one the program was started to ignore (SIGHUP under
// nohup, SIGINT in a shell's background job) stays ignored.
sigset_t quitSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction now {};
        if (sigaction(signal, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) {
            sigaddset(&set, signal);
        }
    }
    return set;
}

}  // namespace

QuitSignals::QuitSignals() : set_(quitSignals()) {
    pthread_sigmask(SIG_BLOCK, &set_, nullptr);
}

void QuitSignals::closeWith(std::function<void()> close) {
    if (sigismember(&set_, SIGINT) == 0 && sigismember(&set_, SIGTERM) == 0 &&
        sigismember(&set_, SIGHUP) == 0) {
        return;
    }
    std::thread([set = set_, close = std::move(close)] {
        int signal = 0;
        while (sigwait(&set, &signal) != 0) {
        }
        close();
        // Without exit()'s clean-up, as the window's own ending: the other threads still run.
        std::_Exit(128 + signal);
    }).detach();
}

}  // namespace racer
