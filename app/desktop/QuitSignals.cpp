#include "app/desktop/QuitSignals.h"

#include <pthread.h>

#include <csignal>
#include <cstdlib>
#include <thread>
#include <utility>

namespace racer {

namespace {

sigset_t quitSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

QuitSignals::QuitSignals() {
    const sigset_t set = quitSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void QuitSignals::closeWith(std::function<void()> close) {
    std::thread([close = std::move(close)] {
        const sigset_t set = quitSignals();
        int signal = 0;
        while (sigwait(&set, &signal) != 0) {
        }
        close();
        // Without exit()'s clean-up, as the window's own ending: the other threads still run.
        std::_Exit(128 + signal);
    }).detach();
}

}  // namespace racer
