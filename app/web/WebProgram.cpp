#include "app/web/WebProgram.h"

#include <emscripten/emscripten.h>
#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>

#include "game/GameLoop.h"
#include "game/core/GameState.h"
#include "platform/shared/GameClock.h"
#include "platform/shared/RunControl.h"
#include "platform/web/PageWindow.h"
#include "platform/web/PollSignal.h"
#include "platform/web/WebClockSource.h"
#include "platform/web/WebPlatform.h"
#include "replay/ReplayFormat.h"
#include "replay/ReplayPlayer.h"
#include "replay/ReplayRecorder.h"
#include "replay/ReplaySink.h"
#include "replay/ThreadedStage.h"

// The page's script: the replay the player chose, if any (app/web/page-library.js).
extern "C" {
int racer_page_replay_size();
void racer_page_replay_copy(char* text, char* name, int nameSize);
void racer_page_show_replay_problem(const char* title, const char* cause, const char* advice);
}

namespace racer {

namespace {

// The most a page keeps of its recording: about seventeen hours of an idle race.
constexpr std::size_t kMostRecordingBytes = std::size_t{64} << 20;

// One run of the game, from its start-up to its end: everything a first start makes anew. The
// page's Play again replaces it with another.
struct Run {
    RunControl control;
    // Built on the game thread: taking the clock base waits up to a second, which the page's
    // main thread must not.
    std::optional<WebClockSource> clockSource;
    std::optional<WebPlatform> platform;
    // The game plays on the recorder, which keeps the run in memory for the ended page to offer;
    // a replay plays on the player instead.
    MemorySink recording{kMostRecordingBytes};
    std::optional<ReplayRecorder> recorder;
    const Replay* replay = nullptr;
    std::optional<ThreadedStage> stage;
    std::optional<ReplayPlayer> player;
    GameState state;
    std::atomic<bool> platformReady{false};
};

struct WebProgram {
    PollSignal signal;
    // The replay the page reloaded into, played by the first run only.
    std::optional<Replay> replay;
    std::string replayName;
    std::unique_ptr<Run> run;
    // The run the page's window shows.
    const Run* shownRun = nullptr;
    // Play again was pressed: the stopped run goes once its thread has left it.
    bool newRunAsked = false;
    // How a replay ended, from the game thread to the page's.
    std::mutex outcomeMutex;
    std::optional<ReplayOutcome> outcome;
    // Built on the main thread once the first run's platform is ready; it stays for every run.
    std::optional<PageWindow> window;
};

void runGameThread(WebProgram& program, Run& run) {
    // Nothing cancels the game thread. Said so, a held game sleeps in one wait: a thread that
    // could be cancelled wakes ten times a second to look, which a hidden page would pay for.
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
    // The process clock counts from here. A replay brings its own clock: no wait for the next
    // calendar second.
    run.clockSource.emplace();
    const GameClock clock =
        run.replay != nullptr
            ? GameClock(*run.clockSource, run.clockSource->processMilliseconds(), 0)
            : GameClock::alignedToSecond(*run.clockSource);
    run.platform.emplace(clock, run.control, program.signal);
    Platform* gamePlatform = &*run.platform;
    PhaseObserver observer;
    if (run.replay != nullptr) {
        run.stage.emplace(*run.platform, [&program](const ReplayOutcome& outcome) {
            const std::lock_guard lock(program.outcomeMutex);
            program.outcome = outcome;
        });
        run.player.emplace(*run.replay, *run.stage);
        gamePlatform = &*run.player;
        observer = [&run](GamePhase ran, GamePhase next, const GameState& s) {
            run.player->afterPhase(ran, next, s);
        };
    } else {
        run.recorder.emplace(*run.platform, run.recording);
        run.recorder->onFailure = [](const std::string& why) {
            std::string line = "The run is no longer recorded: " + why;
            emscripten_log(EM_LOG_CONSOLE | EM_LOG_WARN, "%s", line.c_str());
        };
        gamePlatform = &*run.recorder;
        observer = [&run](GamePhase ran, GamePhase next, const GameState& s) {
            run.recorder->afterPhase(ran, next, s);
        };
    }
    run.platformReady.store(true, std::memory_order_release);
    runGame(run.state, *gamePlatform, observer);
}

// Starts a run on a thread of its own. Runs until the game stops; never joined, since the
// page's main thread must not block.
void startRun(WebProgram& program, const Replay* replay) {
    program.run = std::make_unique<Run>();
    program.run->replay = replay;
    std::thread game([&program, &run = *program.run] { runGameThread(program, run); });
    game.detach();
}

// The replay ended: a run that does not match its recording is told on the page.
void tellOutcome(WebProgram& program) {
    std::optional<ReplayOutcome> outcome;
    {
        const std::lock_guard lock(program.outcomeMutex);
        outcome.swap(program.outcome);
    }
    if (!outcome) {
        return;
    }
    program.window->replayEnded(outcome->allChecked());
    if (!outcome->allChecked()) {
        const std::string cause = program.replayName + ": " + describe(*outcome);
        racer_page_show_replay_problem(
            outcome->matched() ? "The replay is over, its end unchecked." : "The replay stopped.",
            cause.c_str(), "Reload the page (F5) to play the game.");
    }
}

// Ended by the player: a recorded run's recording closes, and the page offers it.
void offerRecording(WebProgram& program) {
    if (!program.run->recorder) {
        program.window->setFinishRecording(nullptr);
        return;
    }
    program.window->setFinishRecording([&run = *program.run] {
        const std::optional<std::string> failure = run.recorder->finish();
        return PageWindow::Recording{run.recording.text(), failure.value_or("")};
    });
}

void animationFrame(void* data) {
    WebProgram& program = *static_cast<WebProgram*>(data);
    if (program.newRunAsked && program.signal.runLeft()) {
        // The stopped run's thread is gone: a new run starts from its start-up, a played one.
        program.newRunAsked = false;
        program.signal.clearRun();
        startRun(program, nullptr);
    }
    if (!program.run->platformReady.load(std::memory_order_acquire)) {
        return;
    }
    if (!program.window) {
        program.window.emplace(program.run->platform->windowLink(), program.signal);
        offerRecording(program);
        program.window->setPlayAgain([&program] {
            program.newRunAsked = true;
            program.signal.askForNewRun();
        });
        program.window->start();
    } else if (program.shownRun != program.run.get()) {
        offerRecording(program);
        program.window->startRun(program.run->platform->windowLink());
    }
    program.shownRun = program.run.get();
    program.window->tick();
    tellOutcome(program);
}

// The replay the player chose before the page reloaded into it, read and checked; nothing when
// there is none. A file that is no replay is told on the page, and nothing starts.
std::variant<std::monostate, std::pair<Replay, std::string>, std::string> chosenReplay() {
    const int size = racer_page_replay_size();
    if (size < 0) {
        return std::monostate{};
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    std::string name(256, '\0');
    racer_page_replay_copy(text.data(), name.data(), static_cast<int>(name.size()));
    name.resize(name.find('\0'));
    auto parsed = parseReplay(text);
    if (const auto* error = std::get_if<ReplayFileError>(&parsed)) {
        return name + ": line " + std::to_string(error->line) + ": " + error->what;
    }
    return std::pair{std::get<Replay>(std::move(parsed)), name};
}

}  // namespace

void runWebProgram() {
    WebProgram program;
    auto chosen = chosenReplay();
    if (const auto* problem = std::get_if<std::string>(&chosen)) {
        racer_page_show_replay_problem("Passage Racer cannot play this replay.", problem->c_str(),
                                       "Reload the page (F5) to play the game.");
        // The page stays as it is: nothing runs.
        emscripten_exit_with_live_runtime();
    }
    if (auto* replay = std::get_if<std::pair<Replay, std::string>>(&chosen)) {
        program.replay.emplace(std::move(replay->first));
        program.replayName = std::move(replay->second);
    }
    startRun(program, program.replay ? &*program.replay : nullptr);
    // At every animation frame. Never returns, and leaves this function's locals in place.
    emscripten_set_main_loop_arg(animationFrame, &program, 0, 1);
    std::abort();
}

}  // namespace racer
