#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/shared/GameRun.h"

namespace racer {

// What the program was asked to do.
struct ProgramOptions {
    enum class Mode { Play, Record, Replay, Verify };
    Mode mode = Mode::Play;
    std::string file;  // Record, Replay and Verify
    // Record: replace a file that is there; without it, an existing file is refused.
    bool overwrite = false;
    // Replay: the speed it starts at and where in the recorded time it starts.
    ViewerOptions viewer;
    // The window system's own options with their values, in order, for the window toolkit.
    std::vector<std::string> windowOptions;
};
struct ShowHelp {};
struct ShowVersion {};
// A command line the program does not take: one line saying why.
struct UsageError {
    std::string message;
};

using CommandLine = std::variant<ProgramOptions, ShowHelp, ShowVersion, UsageError>;

// The arguments after the program's name. The game's options are long (--record FILE or
// --record=FILE); the window system's are the toolkit's single-dash ones; anything else is an
// error, so that a mistyped option never just starts the game.
[[nodiscard]] CommandLine parseCommandLine(std::span<const std::string_view> arguments);

// The text of --help.
[[nodiscard]] std::string usageText();

// "passage-racer 1.0.0".
[[nodiscard]] std::string versionText();

}  // namespace racer
