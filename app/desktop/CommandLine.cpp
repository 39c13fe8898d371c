/*
 * Turns the program's arguments into one CommandLine: the options to run with, a request for help
 * or the version, or a usage error. parseCommandLine walks the arguments once, left to right, and
 * returns at the first one that settles the result; optionValue moves the same index when it takes
 * a separate value. Rules between options wait until the loop is over. The help and version texts
 * are returned as strings: nothing here prints or exits.
 */
#include "app/desktop/CommandLine.h"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/shared/KeyGuide.h"

namespace racer {

namespace {

// A row pairs an option that takes a file with the mode it selects; parseCommandLine handles all
// rows alike, so a new one needs no branch of its own.
struct GameOption {
    std::string_view name;
    ProgramOptions::Mode mode;
};

constexpr std::array<GameOption, 3> kFileOptions{{
    {"--record", ProgramOptions::Mode::Record},
    {"--replay", ProgramOptions::Mode::Replay},
    {"--verify", ProgramOptions::Mode::Verify},
}};

// The value of an option given as "--name value" or "--name=value"; empty when there is none.
// Moves `i` past a separate value.
std::string_view optionValue(std::span<const std::string_view> arguments, std::size_t& i,
                             std::string_view name) {
    const std::string_view argument = arguments[i];
    // `name` is the argument up to its first '=', so a longer argument has an '=' right after the
    // name. For "--record=run.rpl" the name has 8 characters and substr(9) gives "run.rpl";
    // "--record=" gives an empty value, which the callers refuse.
    if (name.size() < argument.size()) {
        return argument.substr(name.size() + 1);
    }
    if (i + 1 < arguments.size()) {
        // The value is taken as it stands, even with a leading dash; moving `i` onto it lets the
        // loop's ++i step past it.
        return arguments[++i];
    }
    return {};
}

// The window toolkit's standard options, and whether each takes a value.
struct WindowOption {
    std::string_view name;
    bool takesValue;
};

constexpr std::array<WindowOption, 7> kWindowOptions{{
    {"-display", true},
    {"-geometry", true},
    {"-direct", false},
    {"-indirect", false},
    {"-iconic", false},
    {"-gldebug", false},
    {"-sync", false},
}};

// The option of `table` named `name`, if any.
template <typename Option, std::size_t N>
const Option* findOption(const std::array<Option, N>& table, std::string_view name) {
    const auto found = std::find_if(table.begin(), table.end(),
                                    [name](const Option& option) { return option.name == name; });
    return found == table.end() ? nullptr : &*found;
}

}  // namespace

CommandLine parseCommandLine(std::span<const std::string_view> arguments) {
    ProgramOptions options;
    // The file option already seen, kept so that a second one, even the same one again, is refused
    // by name.
    std::optional<std::string_view> modeOption;
    // The replay's options, which mean nothing without --replay.
    std::optional<std::string_view> viewerOption;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        // Arguments are judged in order: "--help --bogus" shows the help, while "--bogus --help"
        // is refused at its first argument.
        if (argument == "--help") {
            return ShowHelp{};
        }
        if (argument == "--version") {
            return ShowVersion{};
        }
        if (argument == "--overwrite") {
            options.overwrite = true;
            continue;
        }
        // Without an '=', find gives npos and the name is the whole argument. Only the first '='
        // splits, so "--record=a=b" names the file "a=b".
        const std::string_view name = argument.substr(0, argument.find('='));
        if (const GameOption* option = findOption(kFileOptions, name)) {
            if (modeOption) {
                return UsageError{std::string(option->name) + " cannot be given with " +
                                  std::string(*modeOption)};
            }
            const std::string_view file = optionValue(arguments, i, name);
            if (file.empty()) {
                return UsageError{std::string(option->name) + " needs a file name"};
            }
            modeOption = option->name;
            options.mode = option->mode;
            options.file = std::string(file);
            continue;
        }
        if (name == "--speed") {
            const std::string_view value = optionValue(arguments, i, name);
            if (value.empty()) {
                return UsageError{"--speed needs a speed"};
            }
            auto speed = parseReplaySpeed(value);
            if (const auto* why = std::get_if<std::string>(&speed)) {
                return UsageError{"--speed: " + *why};
            }
            options.viewer.speed = std::get<ReplaySpeed>(speed);
            // Only the last of the replay's options is remembered, which is enough to name one in
            // the error below; a repeated --speed replaces the earlier speed.
            viewerOption = "--speed";
            continue;
        }
        if (name == "--start") {
            const std::string_view value = optionValue(arguments, i, name);
            if (value.empty()) {
                return UsageError{"--start needs a time"};
            }
            auto time = parseReplayTime(value);
            if (const auto* why = std::get_if<std::string>(&time)) {
                return UsageError{"--start: " + *why};
            }
            options.viewer.startMs = std::get<std::uint64_t>(time);
            viewerOption = "--start";
            continue;
        }
        // Compared by the whole argument, not by `name`: these options take a value only as a
        // separate argument, so "-geometry=800x600" ends as an unknown option.
        if (const WindowOption* option = findOption(kWindowOptions, argument)) {
            options.windowOptions.emplace_back(argument);
            if (option->takesValue) {
                if (i + 1 >= arguments.size()) {
                    return UsageError{std::string(argument) + " needs a value"};
                }
                options.windowOptions.emplace_back(arguments[++i]);
            }
            continue;
        }
        if (argument.starts_with("-")) {
            return UsageError{"unknown option " + std::string(argument)};
        }
        return UsageError{"unexpected argument " + std::string(argument)};
    }
    // Checked after the loop, so that --overwrite may stand before or after --record.
    if (options.overwrite && options.mode != ProgramOptions::Mode::Record) {
        return UsageError{"--overwrite goes with --record"};
    }
    if (viewerOption && options.mode != ProgramOptions::Mode::Replay) {
        return UsageError{std::string(*viewerOption) + " goes with --replay"};
    }
    return options;
}

std::string usageText() {
    return R"(Usage: passage-racer [--record FILE [--overwrite] | --verify FILE |
                      --replay FILE [--speed X] [--start TIME]]
                     [WINDOW-SYSTEM-OPTION...]
A side-view car race through a walled passage.

Options:
  --record FILE   play as usual and record the run into FILE as a replay; a
                  FILE that exists is refused, and another program recording
                  into FILE too is refused
  --overwrite     with --record: replace FILE if it exists
  --replay FILE   show the run recorded in FILE in the window, at its recorded
                  pace; the keys of the game do not change it
  --speed X       with --replay: start at speed X, one of 1/4, 1/2, 1, 2, 4,
                  8, 16 and max (as fast as it can)
  --start TIME    with --replay: start at TIME of the recording, in seconds
                  (75) or minutes and seconds (1:15)
  --verify FILE   replay FILE without a display, as fast as possible, and check
                  it against its recording; exits 0 only if all of it matched
  --help          print this help and exit
  --version       print the version and exit

Window system options (the FreeGLUT toolkit's):
  -display DISPLAY   the X display to use instead of $DISPLAY
  -geometry WxH+X+Y  the size and place of the window
  -direct, -indirect direct or indirect rendering
  -iconic, -gldebug, -sync

Keys:
)" + keyGuideUsage() +
           "\nWhile a replay plays:\n" + viewerKeyGuideUsage();
}

std::string versionText() {
    // RACER_VERSION has to expand to a string literal: the compiler joins it to the text before
    // it.
    return "passage-racer " RACER_VERSION;
}

}  // namespace racer
