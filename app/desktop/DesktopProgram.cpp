#include "app/desktop/DesktopProgram.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "app/desktop/CommandLine.h"
#include "app/desktop/QuitSignals.h"
#include "game/GameLoop.h"
#include "game/core/GameState.h"
#include "platform/shared/GameClock.h"
#include "platform/shared/Palette.h"
#include "platform/shared/RunControl.h"
#include "platform/shared/ThreadedPlatform.h"
#include "replay/ReplayFormat.h"
#include "replay/ReplayPlayer.h"
#include "replay/ReplayRecorder.h"
#include "replay/ReplaySink.h"
#include "replay/ThreadedStage.h"

namespace racer {

namespace {

constexpr std::string_view kProgram = "passage-racer";

// One line on standard error, then the exit. Without exit()'s clean-up: once the window toolkit
// has started, that would unload the OpenGL driver it loaded, which nothing needs at this point.
[[noreturn]] void fail(const std::string& line, int exitCode = 1) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stdout);
    std::_Exit(exitCode);
}

// The replay in a file, read through once to check it and then again as the replay goes, so that
// no file, however long, is held in memory; or one line why there is none, and the exit.
ReplayQueue openReplayOrFail(const std::string& path) {
    if (const auto error = checkReplayFile(path)) {
        fail(*error);
    }
    auto replay = streamReplayFile(path);
    if (const auto* error = std::get_if<std::string>(&replay)) {
        fail(*error);
    }
    return std::get<ReplayQueue>(std::move(replay));
}

// Headless, as fast as it can: one line, and 0 only when every checkpoint matched.
[[noreturn]] void verify(const std::string& path) {
    const ReplayOutcome outcome = verifyReplay(openReplayOrFail(path));
    const std::string line = path + ": " + describe(outcome);
    if (!outcome.matched()) {
        fail(line);
    }
    std::printf("%s\n", line.c_str());
    std::exit(0);
}

// The toolkit reads its options from an argv of its own: the program's name and the window
// system's options. Kept for the whole run, as the toolkit may keep pointers into it.
struct ToolkitArguments {
    std::vector<std::string> strings;
    std::vector<char*> pointers;
    int count = 0;

    ToolkitArguments(const char* program, const std::vector<std::string>& options) {
        strings.emplace_back(program);
        strings.insert(strings.end(), options.begin(), options.end());
        for (std::string& s : strings) {
            pointers.push_back(s.data());
        }
        pointers.push_back(nullptr);
        count = static_cast<int>(strings.size());
    }
};

// Chains an exit observer after the one the caller gave, if any.
void addExitObserver(WindowHooks& hooks, std::function<int(int)> observer) {
    hooks.beforeExit = [first = std::move(hooks.beforeExit), then = std::move(observer)](
                           int exitCode) { return then(first ? first(exitCode) : exitCode); };
}

[[noreturn]] void runWithWindow(const ProgramOptions& options, SystemClockSource& clockSource,
                                WindowHooks hooks, const char* programPath) {
    // Read before the display is touched: a bad file is told without one.
    std::optional<ReplayQueue> replay;
    if (options.mode == ProgramOptions::Mode::Replay) {
        replay.emplace(openReplayOrFail(options.file));
    }
    // Before any thread starts, so that they all leave these signals to the one waiting.
    std::optional<QuitSignals> quitSignals;
    if (options.mode == ProgramOptions::Mode::Record) {
        quitSignals.emplace();
    }
    ToolkitArguments toolkit(programPath, options.windowOptions);
    // First, so that a missing display fails with the toolkit's own message before any thread
    // exists.
    initWindowSystem(toolkit.count, toolkit.pointers.data());
    if (hooks.afterConnect) {
        hooks.afterConnect();
    }
    // After the display is known to work, so that a failed start leaves no empty file behind;
    // before the window opens.
    std::optional<FileSink> sink;
    if (options.mode == ProgramOptions::Mode::Record) {
        sink.emplace(options.file, options.overwrite ? FileSink::Existing::Overwrite
                                                     : FileSink::Existing::Refuse);
        if (const auto& error = sink->openError()) {
            fail(std::string(kProgram) + ": cannot record into " + options.file + ": " + *error);
        }
    }
    // A replay brings its own clock: no wait for the next calendar second. Otherwise this waits
    // for it, up to one second.
    const GameClock clock = replay ? GameClock(clockSource, clockSource.processMilliseconds(), 0)
                                   : GameClock::alignedToSecond(clockSource);
    const auto palette = paletteRgba();
    RunControl control;
    ThreadedPlatform platform(clock, control);
    GameState state;

    std::optional<ReplayRecorder> recorder;
    std::optional<ThreadedStage> stage;
    std::optional<ReplayPlayer> player;
    // Set by the game thread when a replay ends without matching; the exit code then says so.
    std::atomic<bool> replayFailed{false};
    Platform* gamePlatform = &platform;
    PhaseObserver observer;
    if (sink) {
        recorder.emplace(platform, *sink);
        if (const auto error = recorder->failure()) {
            fail(std::string(kProgram) + ": cannot record into " + options.file + ": " + *error);
        }
        recorder->onFailure = [file = options.file](const std::string& why) {
            std::fprintf(stderr, "%s: recording into %s failed: %s; the game goes on unrecorded\n",
                         std::string(kProgram).c_str(), file.c_str(), why.c_str());
        };
        // Every way the window ends the program closes the file first; a replay that could not
        // be written whole (told when it failed) is no success.
        addExitObserver(hooks, [&recorder](int exitCode) {
            const bool failed = recorder->finish().has_value();
            return exitCode == 0 && failed ? 1 : exitCode;
        });
        quitSignals->closeWith([&recorder] { static_cast<void>(recorder->finish()); });
        gamePlatform = &*recorder;
        observer = [&recorder](GamePhase ran, GamePhase next, const GameState& s) {
            recorder->afterPhase(ran, next, s);
        };
    } else if (replay) {
        stage.emplace(platform, [&replayFailed, file = options.file](const ReplayOutcome& outcome) {
            // A version 1 file's unchecked end is told too, but is no failure.
            if (!outcome.allChecked()) {
                replayFailed = !outcome.matched();
                std::fprintf(stderr, "%s: %s\n", file.c_str(), describe(outcome).c_str());
            }
        });
        player.emplace(std::move(*replay), *stage);
        addExitObserver(hooks, [&replayFailed](int exitCode) {
            return exitCode == 0 && replayFailed ? 1 : exitCode;
        });
        gamePlatform = &*player;
        observer = [&player](GamePhase ran, GamePhase next, const GameState& s) {
            player->afterPhase(ran, next, s);
        };
    }
    // Runs for the whole life of the program; the window ends the process while it runs, so
    // the thread is never joined and these locals are never destroyed.
    std::thread game([&state, gamePlatform, &observer] {
        try {
            if (observer) {
                runGame(state, *gamePlatform, observer);
            } else {
                runGame(state, *gamePlatform);
            }
        } catch (const ThreadedPlatform::Stopped&) {
            // A stop ended the game; the window ends the program.
        }
    });
    // Named, so that tools that list threads (and the window tests, which wait for the game to
    // stand still) can tell it from the window's.
    pthread_setname_np(game.native_handle(), "game");
    runWindow(platform.windowLink(), palette, std::move(hooks));
}

}  // namespace

void runDesktopProgram(int argc, char** argv, WindowHooks hooks) {
    // The process clock counts from here.
    SystemClockSource clockSource;
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const CommandLine commandLine = parseCommandLine(arguments);
    if (std::holds_alternative<ShowHelp>(commandLine)) {
        std::fputs(usageText().c_str(), stdout);
        std::exit(0);
    }
    if (std::holds_alternative<ShowVersion>(commandLine)) {
        std::printf("%s\n", versionText().c_str());
        std::exit(0);
    }
    if (const auto* error = std::get_if<UsageError>(&commandLine)) {
        std::fprintf(stderr, "%s: %s\n%s", std::string(kProgram).c_str(), error->message.c_str(),
                     usageText().c_str());
        std::exit(2);
    }
    const auto& options = std::get<ProgramOptions>(commandLine);
    if (options.mode == ProgramOptions::Mode::Verify) {
        verify(options.file);
    }
    runWithWindow(options, clockSource, std::move(hooks), argv[0]);
}

}  // namespace racer
