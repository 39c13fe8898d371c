#include "app/desktop/DesktopProgram.h"

#include <pthread.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "app/desktop/CommandLine.h"
#include "app/desktop/QuitSignals.h"
#include "app/shared/GameRun.h"
#include "platform/shared/GameClock.h"
#include "platform/shared/Palette.h"
#include "platform/shared/RunControl.h"
#include "platform/shared/ThreadedPlatform.h"

namespace racer {

namespace {

constexpr std::string_view kProgram = "passage-racer";

// The window's class, as the desktop entries name it (StartupWMClass in data/*.desktop): window
// managers and docks match the window with its entry and icon by it.
constexpr std::string_view kWindowClass = kProgram;

// One line on standard error, then the exit. Without exit()'s clean-up: once the window toolkit
// has started, that would unload the OpenGL driver it loaded, which nothing needs at this point.
[[noreturn]] void fail(const std::string& line, int exitCode = 1) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stdout);
    std::_Exit(exitCode);
}

// Writes `line` and a line end to standard output; false when it cannot (a closed pipe).
bool printLine(const std::string& line) {
    return std::printf("%s\n", line.c_str()) >= 0 && std::fflush(stdout) == 0;
}

// Headless, as fast as it can: one line, and 0 only when every checkpoint matched.
[[noreturn]] void verify(const std::string& path) {
    const VerifiedFile verified = verifyReplayFile(path);
    if (!verified.matched) {
        fail(verified.line);
    }
    if (!printLine(verified.line)) {
        // The result reached nobody: no success.
        fail(std::string(kProgram) + ": cannot write to standard output: " + std::strerror(errno) +
             "; " + verified.line);
    }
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

// The window's title while a replay plays: "Passage Racer: run.rpl: 1:15 / 10:00, pass 812 of
// 32846, 2x, paused", and once it has ended, the line that says how ("Passage Racer: run.rpl:
// verified 221 passes and 35 keys").
std::string replayTitle(const std::string& file, const ViewerStatus& status) {
    if (status.ended) {
        return "Passage Racer: " + status.endLine;
    }
    return "Passage Racer: " + file + ": " + viewerStatusText(status);
}

// A replay of the file, which tells how it ended on standard output; where it stands goes to
// the window's title once the window's platform is there.
ReplayMode replayMode(const ProgramOptions& options, std::shared_ptr<const PackedReplay> replay) {
    return ReplayMode{std::move(replay),
                      options.file,
                      options.viewer,
                      {},
                      [](const ReplayOutcome& outcome, const std::string& line) {
                          const bool printed = printLine(line);
                          // A departure, or a version 1 file's unchecked end (which is no
                          // failure), is told on standard error too, as any trouble with a file.
                          if (!outcome.allChecked()) {
                              std::fprintf(stderr, "%s\n", line.c_str());
                          }
                          if (!printed) {
                              // Whoever watched standard output has gone (a closed pipe): the
                              // program ends as a close of its window would, with the exit
                              // code the replay's end gives.
                              std::_Exit(outcome.matched() ? 0 : 1);
                          }
                      }};
}

[[noreturn]] void runWithWindow(const ProgramOptions& options, SystemClockSource& clockSource,
                                WindowHooks hooks, const char* programPath) {
    // Read before the display is touched: a bad file is told without one.
    RunMode mode = PlayMode{};
    if (options.mode == ProgramOptions::Mode::Replay) {
        auto replay = openReplayFile(options.file);
        if (const auto* error = std::get_if<std::string>(&replay)) {
            fail(*error);
        }
        mode = replayMode(options, std::make_shared<const PackedReplay>(
                                       std::get<PackedReplay>(std::move(replay))));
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
    std::unique_ptr<FileSink> sink;
    if (options.mode == ProgramOptions::Mode::Record) {
        auto opened =
            openRecordingFile(options.file, options.overwrite ? FileSink::Existing::Overwrite
                                                              : FileSink::Existing::Refuse);
        if (const auto* error = std::get_if<std::string>(&opened)) {
            fail(std::string(kProgram) + ": " + *error);
        }
        sink = std::get<std::unique_ptr<FileSink>>(std::move(opened));
        mode = RecordMode{sink.get(), options.file, [file = options.file](const std::string& why) {
                              std::fprintf(
                                  stderr,
                                  "%s: recording into %s failed: %s; the game goes on unrecorded\n",
                                  std::string(kProgram).c_str(), file.c_str(), why.c_str());
                          }};
    }
    const GameClock clock = runClock(mode, clockSource);
    const auto palette = paletteRgba();
    RunControl control;
    ThreadedPlatform platform(clock, control);
    if (auto* replay = std::get_if<ReplayMode>(&mode)) {
        replay->onStatus = [&platform, file = options.file](const ViewerStatus& status) {
            platform.setCaption(replayTitle(file, status));
        };
    }
    GameRun run(platform, std::move(mode));
    if (const auto& error = run.startError()) {
        fail(std::string(kProgram) + ": " + *error);
    }
    // Every way the window ends the program closes a recording first. A recording that could not
    // be written whole, or a replay that departed (each told when it happened), is no success.
    addExitObserver(hooks, [&run](int exitCode) {
        const bool failed = run.finish().has_value();
        return exitCode == 0 && failed ? 1 : exitCode;
    });
    if (quitSignals) {
        quitSignals->closeWith([&run] { static_cast<void>(run.finish()); });
    }
    // Runs for the whole life of the program; the window ends the process while it runs, so
    // the thread is never joined and these locals are never destroyed.
    std::thread game([&run] { run.play(); });
    // Named, so that tools that list threads (and the window tests, which wait for the game to
    // stand still) can tell it from the window's.
    pthread_setname_np(game.native_handle(), "game");
    runWindow(platform.windowLink(), palette, std::string(kWindowClass), std::move(hooks));
}

}  // namespace

void runDesktopProgram(int argc, char** argv, WindowHooks hooks) {
    // The process clock counts from here.
    SystemClockSource clockSource;
    // A write to a closed pipe fails with EPIPE, which each writer answers, rather than ending
    // the process by a signal. Set before any thread starts, so that every thread has it.
    std::signal(SIGPIPE, SIG_IGN);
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
