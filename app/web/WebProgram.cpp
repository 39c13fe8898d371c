#include "app/web/WebProgram.h"

#include <emscripten/emscripten.h>
#include <pthread.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>

#include "app/shared/GameRun.h"
#include "platform/shared/RunControl.h"
#include "platform/web/PageWindow.h"
#include "platform/web/PollSignal.h"
#include "platform/web/WebClockSource.h"
#include "platform/web/WebPlatform.h"

namespace racer {
struct WebProgram;
}

// The page's script (platform/web/page-library.js): the program's own table, the replay the page
// hands over, if any, and a replay it cannot play.
extern "C" {
int racer_page_program(racer::WebProgram* program, const char* table);
int racer_page_replay_size();
void racer_page_replay_name(char* name, int nameSize);
int racer_page_replay_piece(int offset, char* piece, int size);
void racer_page_replay_done();
void racer_page_keep_run(int run, const char* piece, int size, int ended, const char* why);
void racer_page_show_replay_problem(const char* title, const char* cause, const char* advice);
}

namespace racer {

namespace {

// The most a page keeps of its recording: about seventeen hours of an idle race.
constexpr std::size_t kMostRecordingBytes = std::size_t{64} << 20;

// What the page's script must know of the program: the most a replay it hands over may hold,
// and the most a recording holds. Handed over once, at the start, beside the backend's table.
std::string programTable() {
    return "{\"mostReplayBytes\":" + std::to_string(kLargestWatchedReplay) +
           ",\"mostRecordingBytes\":" + std::to_string(kMostRecordingBytes) + "}";
}

// A played run's recording is handed to the page to keep about this often as it grows, so that
// a crash or a closed tab loses a second of it at most (and at once when the page is hidden).
constexpr double kKeepEveryMs = 1000;

// The recording as the game thread writes it, read by the page's thread as it grows.
class SharedRecording final : public ReplaySink {
  public:
    explicit SharedRecording(std::size_t limit) : sink_(limit) {}

    std::optional<std::string> write(std::string_view bytes) override {
        const std::lock_guard lock(mutex_);
        return sink_.write(bytes);
    }
    // The bytes from `offset` on.
    [[nodiscard]] std::string from(std::size_t offset) const {
        const std::lock_guard lock(mutex_);
        const std::string& text = sink_.text();
        return offset < text.size() ? text.substr(offset) : std::string{};
    }

  private:
    mutable std::mutex mutex_;
    MemorySink sink_;
};

// One run of the game, from its start-up to its end: everything a first start makes anew. The
// page's Play again replaces it with another.
struct Run {
    RunControl control;
    // Built on the game thread: taking the clock base waits up to a second, which the page's
    // main thread must not.
    std::optional<WebClockSource> clockSource;
    std::optional<WebPlatform> platform;
    std::optional<GameRun> game;
    // A played run is recorded into memory, for the ended page to offer; a replay is not.
    bool recorded = false;
    SharedRecording recording{kMostRecordingBytes};
    // The page's number for the run, and how much of its recording the page keeps so far.
    int number = 0;
    std::size_t kept = 0;
    double keptAt = -kKeepEveryMs;
    std::atomic<bool> platformReady{false};
    // Where a replay stands, from the game thread to the page's: the newest only.
    std::mutex viewerMutex;
    std::optional<ViewerStatus> viewerStatus;
};

}  // namespace

struct WebProgram {
    PollSignal signal;
    // The replay the page handed over, played by the next run only.
    std::shared_ptr<const PackedReplay> replay;
    std::string replayName;
    std::unique_ptr<Run> run;
    // The run the page's window shows.
    const Run* shownRun = nullptr;
    // Play again was pressed: the stopped run goes once its thread has left it.
    bool newRunAsked = false;
    int runs = 0;
    // Built on the main thread once the first run's platform is ready; it stays for every run.
    std::optional<PageWindow> window;
};

namespace {

void runGameThread(PollSignal& signal, Run& run, RunMode mode) {
    // Nothing cancels the game thread. Said so, a held game sleeps in one wait: a thread that
    // could be cancelled wakes ten times a second to look, which a hidden page would pay for.
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
    // The process clock counts from here.
    run.clockSource.emplace();
    run.platform.emplace(runClock(mode, *run.clockSource), run.control, signal);
    run.game.emplace(*run.platform, std::move(mode));
    run.platformReady.store(true, std::memory_order_release);
    run.game->play();
}

// Starts a run on a thread of its own: the replay the page handed over, once, and otherwise a
// played and recorded run. Runs until the game stops; never joined, since the page's main
// thread must not block.
void startRun(WebProgram& program) {
    program.run = std::make_unique<Run>();
    Run& run = *program.run;
    run.number = ++program.runs;
    RunMode mode;
    if (program.replay) {
        mode = ReplayMode{std::move(program.replay), program.replayName, ViewerOptions{},
                          [&run](const ViewerStatus& status) {
                              const std::lock_guard lock(run.viewerMutex);
                              run.viewerStatus = status;
                          },
                          [](const ReplayOutcome& outcome, const std::string& line) {
                              // The line the desktop prints, in the browser's console.
                              emscripten_log(
                                  outcome.matched() ? EM_LOG_CONSOLE : EM_LOG_CONSOLE | EM_LOG_WARN,
                                  "%s", line.c_str());
                          }};
        program.replay.reset();
    } else {
        run.recorded = true;
        mode = RecordMode{&run.recording, "the page's memory", [](const std::string& why) {
                              std::string line = "The run is no longer recorded: " + why;
                              emscripten_log(EM_LOG_CONSOLE | EM_LOG_WARN, "%s", line.c_str());
                          }};
    }
    std::thread game([&signal = program.signal, &run, mode = std::move(mode)]() mutable {
        runGameThread(signal, run, std::move(mode));
    });
    game.detach();
}

// A JSON string: quoted, with its quotes, backslashes and control characters escaped.
std::string jsonString(std::string_view text) {
    constexpr std::string_view kHex = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The status as the page's script reads it: the one place that names its fields for the page.
std::string viewerStatusJson(const ViewerStatus& status) {
    const auto flag = [](bool on) { return on ? "true" : "false"; };
    return "{\"ms\": " + std::to_string(status.ms) +
           ", \"totalMs\": " + std::to_string(status.totalMs) +
           ", \"pass\": " + std::to_string(status.pass) +
           ", \"passes\": " + std::to_string(status.passes) +
           ", \"speed\": " + jsonString(status.speed.text()) +
           ", \"paused\": " + flag(status.paused) + ", \"seeking\": " + flag(status.seeking) +
           ", \"ended\": " + flag(status.ended) + ", \"matched\": " + flag(status.matched) +
           ", \"allChecked\": " + flag(status.allChecked) +
           ", \"text\": " + jsonString(viewerStatusText(status)) + "}";
}

// Where the replay stands, on the page's bar; how it ended, matching its recording or not, is
// told there too.
void showViewerStatus(WebProgram& program) {
    std::optional<ViewerStatus> status;
    {
        const std::lock_guard lock(program.run->viewerMutex);
        status.swap(program.run->viewerStatus);
    }
    if (!status) {
        return;
    }
    program.window->showViewer(viewerStatusJson(*status));
}

// What the page has not yet kept of a played run's recording, handed over: every
// kKeepEveryMs as it grows (or at once, `now`), and with its end once it is `ended`. A run
// shown in `window` that has had no key yet is the untouched selection page, which every visit
// starts with: it is kept from its first key on, so that the kept runs are runs played.
void keepRecording(Run& run, const PageWindow& window, bool now, bool ended = false,
                   const std::string& why = {}) {
    if (!run.recorded || window.keysDown() == 0) {
        return;
    }
    const double at = emscripten_get_now();
    if (!now && !ended && at - run.keptAt < kKeepEveryMs) {
        return;
    }
    run.keptAt = at;
    const std::string piece = run.recording.from(run.kept);
    if (piece.empty() && !ended) {
        return;
    }
    run.kept += piece.size();
    racer_page_keep_run(run.number, piece.data(), static_cast<int>(piece.size()), ended ? 1 : 0,
                        why.c_str());
}

// Ended by the player: a recorded run's recording closes, the page keeps the rest of it, and
// offers it.
void offerRecording(WebProgram& program) {
    if (!program.run->recorded) {
        program.window->setFinishRecording(nullptr);
        return;
    }
    program.window->setFinishRecording([&run = *program.run, &window = *program.window] {
        const std::optional<std::string> failure = run.game->finish();
        keepRecording(run, window, true, true, failure.value_or(""));
        return PageWindow::Recording{run.recording.from(0), failure.value_or("")};
    });
}

void animationFrame(void* data) {
    WebProgram& program = *static_cast<WebProgram*>(data);
    if (program.newRunAsked && program.signal.runLeft()) {
        // The stopped run's thread is gone: a new run starts from its start-up, a played one.
        program.newRunAsked = false;
        program.signal.clearRun();
        startRun(program);
    }
    if (!program.run || !program.run->platformReady.load(std::memory_order_acquire)) {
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
    showViewerStatus(program);
    keepRecording(*program.run, *program.window, false);
}

// The replay the page hands over, read and checked; nothing when there is none.
std::variant<std::monostate, std::pair<PackedReplay, std::string>, std::string> chosenReplay() {
    const int size = racer_page_replay_size();
    if (size < 0) {
        return std::monostate{};
    }
    std::string name(256, '\0');
    racer_page_replay_name(name.data(), static_cast<int>(name.size()));
    name.resize(name.find('\0'));
    std::array<char, 65536> piece{};
    int offset = 0;
    auto replay = readReplayPieces(name, [&]() -> std::string_view {
        const int got =
            racer_page_replay_piece(offset, piece.data(), static_cast<int>(piece.size()));
        offset += got;
        return {piece.data(), static_cast<std::size_t>(got)};
    });
    racer_page_replay_done();
    if (auto* problem = std::get_if<std::string>(&replay)) {
        return std::move(*problem);
    }
    return std::pair{std::get<PackedReplay>(std::move(replay)), name};
}

// Takes the replay the page hands over for the next run: true when there is one to play. A file
// that is no replay is told on the page.
bool takeChosenReplay(WebProgram& program) {
    auto chosen = chosenReplay();
    if (const auto* problem = std::get_if<std::string>(&chosen)) {
        racer_page_show_replay_problem("Passage Racer cannot play this replay.", problem->c_str(),
                                       "Open another replay, or play the game.");
        return false;
    }
    auto* replay = std::get_if<std::pair<PackedReplay, std::string>>(&chosen);
    if (replay == nullptr) {
        return false;
    }
    program.replay = std::make_shared<const PackedReplay>(std::move(replay->first));
    program.replayName = std::move(replay->second);
    return true;
}

// The next run starts once the present one's thread has left it; at once if there is none.
void askForRun(WebProgram& program) {
    if (!program.run) {
        startRun(program);
        return;
    }
    program.newRunAsked = true;
    program.signal.askForNewRun();
}

// The present run ends as the player's own end does: a recorded run's recording closes and the
// page offers it. A run whose page is not shown yet has nothing to offer, and stops.
void endRun(WebProgram& program) {
    if (!program.run) {
        return;
    }
    if (program.window && program.shownRun == program.run.get()) {
        program.window->end();
    } else {
        program.run->control.requestStop();
    }
}

// A replay the page hands over while it runs (chosen, dropped, or opened with the installed
// page): the present run ends first, then the replay plays in a new run.
void openReplay(WebProgram& program) {
    endRun(program);
    if (takeChosenReplay(program)) {
        askForRun(program);
    }
}

void keepNow(WebProgram& program) {
    if (program.run && program.shownRun == program.run.get()) {
        keepRecording(*program.run, *program.window, true);
    }
}

// The game played anew, after a replay the page could not play.
void playGame(WebProgram& program) {
    endRun(program);
    program.replay.reset();
    askForRun(program);
}

}  // namespace

void runWebProgram() {
    WebProgram program;
    // A replay that the page is handed before the game could start (a file opened with the
    // installed page, or dropped while it loaded) plays first, once the page has read it: no
    // played run starts before it.
    if (racer_page_program(&program, programTable().c_str()) == 0) {
        startRun(program);
    }
    // At every animation frame. Never returns, and leaves this function's locals in place.
    emscripten_set_main_loop_arg(animationFrame, &program, 0, 1);
    std::abort();
}

}  // namespace racer

// Called by the page's script for a replay it hands over, for the game played anew, and for the
// present run's end before the page tells why it cannot play a file.
extern "C" {
EMSCRIPTEN_KEEPALIVE void racer_page_open_replay(racer::WebProgram* program) {
    racer::openReplay(*program);
}
EMSCRIPTEN_KEEPALIVE void racer_page_play_game(racer::WebProgram* program) {
    racer::playGame(*program);
}
EMSCRIPTEN_KEEPALIVE void racer_page_end_run(racer::WebProgram* program) {
    racer::endRun(*program);
}
// Called by the page's script when it is hidden or closed: the recording so far is kept now.
EMSCRIPTEN_KEEPALIVE void racer_page_keep_now(racer::WebProgram* program) {
    racer::keepNow(*program);
}
}
